#include "engine/physics/MeshCollider.h"

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/physics/HullShape.h"
#include "engine/physics/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>
#include <LinearMath/btConvexHullComputer.h>

#include <bit>
#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace engine {

namespace {
// Colliders given the same points at the same scale and skin get one hull: the items of a kind
// share theirs. A heap's collision data stays small (the narrow phase reads the hulls of every
// pair it measures, and a thousand copies of a few hulls do not stay in cache), and each hull is
// computed once. Computing one takes a few hundred microseconds, so the cache also keeps the
// most recently made hulls alive (kKeptAlive of them, a few kilobytes each): a reloaded level
// finds its items' hulls ready although the last scene's colliders took theirs along.
struct HullKey {
    std::vector<uint32_t> bits;  // the points, then the scale, the margin and the kind, bit for bit
    bool operator==(const HullKey&) const = default;
};

struct HullKeyHash {
    size_t operator()(const HullKey& k) const {
        uint64_t h = 1469598103934665603ull;
        for (uint32_t b : k.bits) h = (h ^ b) * 1099511628211ull;
        return size_t(h);
    }
};

class HullCache {
public:
    static constexpr size_t kKeptAlive = 64;

    ShapePtr Find(const HullKey& key) {
        std::lock_guard lock(m_mutex);
        auto it = m_hulls.find(key);
        return it == m_hulls.end() ? nullptr : it->second.lock();
    }
    void Add(HullKey key, const ShapePtr& hull) {
        std::lock_guard lock(m_mutex);
        if (m_hulls.size() >= m_sweepAt) {
            std::erase_if(m_hulls, [](const auto& kv) { return kv.second.expired(); });
            m_sweepAt = std::max<size_t>(64, 2 * m_hulls.size());
        }
        m_hulls[std::move(key)] = hull;
        m_recent.push_back(hull);
        if (m_recent.size() > kKeptAlive) m_recent.pop_front();
    }

private:
    std::deque<ShapePtr> m_recent;  // the last hulls made, kept alive
    std::mutex m_mutex;
    std::unordered_map<HullKey, std::weak_ptr<btCollisionShape>, HullKeyHash> m_hulls;
    size_t m_sweepAt = 64;
};

HullCache& Hulls() {
    static HullCache cache;
    return cache;
}
}  // namespace

void MeshCollider::SetConvexPoints(std::vector<Vec3> points) {
    m_points = std::move(points);
    MarkShapeDirty();
}

Bounds MeshCollider::bounds() const {
    Mat4 m = transform().LocalToWorld();
    if (m_points.empty()) return Bounds{Vec3(m * Vec4(center, 1)), Vec3(0)};
    Vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    for (const Vec3& p : m_points) {
        Vec3 w = Vec3(m * Vec4(p + center, 1));
        lo = glm::min(lo, w);
        hi = glm::max(hi, w);
    }
    return Bounds::FromMinMax(lo, hi);
}

namespace {
/// The shared hull of `points` scaled by absScale with the given skin, the engine's HullShape or
/// (own false) Bullet's stock hull: found in the cache or computed and added to it. Null when the
/// points make no hull; *why then says why.
ShapePtr HullOf(const std::vector<Vec3>& points, const Vec3& absScale, float margin, bool own, std::string* why) {
    if (points.size() < 4) {
        *why = std::to_string(points.size()) + " points make no convex hull (4 or more needed); it collides with nothing";
        return nullptr;
    }
    HullKey key;
    key.bits.reserve(points.size() * 3 + 4);
    for (const Vec3& p : points)
        for (int i = 0; i < 3; ++i) key.bits.push_back(std::bit_cast<uint32_t>(p[i]));
    for (int i = 0; i < 3; ++i) key.bits.push_back(std::bit_cast<uint32_t>(absScale[i]));
    key.bits.push_back(std::bit_cast<uint32_t>(margin));
    key.bits.push_back(own ? 1 : 0);
    if (ShapePtr shared = Hulls().Find(key)) return shared;

    std::vector<Vec3> scaled;
    scaled.reserve(points.size());
    for (const Vec3& p : points) scaled.push_back(p * absScale);

    // Bullet rounds a hull by its margin; shrinking the hull by the same amount keeps the
    // collision surface where the points put it.
    btConvexHullComputer hull;
    btScalar shrunk = hull.compute(&scaled[0].x, int(sizeof(Vec3)), int(scaled.size()), margin, 0.25f);
    if (hull.vertices.size() < 4 || shrunk < 0) {
        shrunk = 0;
        hull.compute(&scaled[0].x, int(sizeof(Vec3)), int(scaled.size()), 0, 0);
    }
    if (hull.vertices.size() < 4) {
        *why = "the points span no volume; it collides with nothing";
        return nullptr;
    }
    ShapePtr shape;
    if (own) shape = std::make_shared<HullShape>(hull.vertices[0].m_floats, hull.vertices.size(), sizeof(btVector3));
    else shape = std::make_shared<btConvexHullShape>(hull.vertices[0].m_floats, hull.vertices.size(), sizeof(btVector3));
    shape->setMargin(shrunk > 0 ? shrunk : 0.001f);
    Hulls().Add(std::move(key), shape);
    return shape;
}
}  // namespace

ShapePtr MeshCollider::MakeShape(const Vec3& absScale) {
    std::string why;
    ShapePtr shape = HullOf(m_points, absScale, HullMargin(), OwnHulls(), &why);
    if (!shape) Log::Warning("MeshCollider on '" + gameObject().name + "': " + why);
    return shape;
}

bool MeshCollider::PrepareHull(const std::vector<Vec3>& points, const Vec3& absScale, float margin) {
    std::string why;
    return HullOf(points, absScale, margin, PhysicsParts{}.hulls, &why) != nullptr;
}

bool MeshCollider::PrepareHull(const std::vector<Vec3>& points, const Vec3& absScale) {
    return PrepareHull(points, absScale, PhysicsSettings{}.hullMargin);
}

}  // namespace engine
