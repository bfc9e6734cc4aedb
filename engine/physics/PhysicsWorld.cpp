#include "engine/physics/PhysicsWorld.h"

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/ConvexPair.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <LinearMath/btPoolAllocator.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace engine {

namespace {
// ---- Bullet's pools, dispatcher and island world ----------------------------------------------
// Bullet's collision configuration holds the pools of contact manifolds and pair algorithms,
// some megabytes that are written through when it is made: milliseconds on every scene load.
// A world hands its configuration on to the next world made, once every element of both pools
// has come back; one kept in reserve serves the first world of the run (PreparePools).
class SpareConfiguration {
public:
    std::unique_ptr<btDefaultCollisionConfiguration> Take() {
        std::lock_guard lock(m_mutex);
        return m_spare ? std::move(m_spare) : std::make_unique<btDefaultCollisionConfiguration>();
    }
    void Give(std::unique_ptr<btDefaultCollisionConfiguration> config) {
        if (!config || !AllFree(*config)) return;
        std::lock_guard lock(m_mutex);
        if (!m_spare) m_spare = std::move(config);
    }
    void Prepare() {
        std::lock_guard lock(m_mutex);
        if (!m_spare) m_spare = std::make_unique<btDefaultCollisionConfiguration>();
    }

private:
    static bool AllFree(btDefaultCollisionConfiguration& c) {
        for (btPoolAllocator* pool : {c.getPersistentManifoldPool(), c.getCollisionAlgorithmPool()})
            if (pool && pool->getFreeCount() != pool->getMaxCount()) return false;
        return true;
    }
    std::mutex m_mutex;
    std::unique_ptr<btDefaultCollisionConfiguration> m_spare;
};

SpareConfiguration& Spare() {
    static SpareConfiguration spare;
    return spare;
}

btVector3 ToBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
Vec3 FromBt(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
btQuaternion ToBt(const Quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
Quat FromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }
btTransform Pose(const Vec3& p, const Quat& q) { return btTransform(ToBt(glm::normalize(q)), ToBt(p)); }

constexpr float kMaxRayLength = 100000.f;
constexpr float kMinMass = 1e-4f;

enum class Kind { Static, Kinematic, Dynamic };

// Dispatches the broadphase's pairs as Bullet does, and lets the near callback see where the pair
// array lies while it runs through it. (Nothing removes pairs or moves bodies during the loop: the
// near callback and the pair algorithms only measure, and the world adds, removes and moves
// bodies between steps.)
// Convex pair states live in the pair algorithm's own blocks, and go back there.
class PairDispatcher final : public btCollisionDispatcher {
public:
    PairDispatcher(btCollisionConfiguration* config, ConvexPairCreateFunc& convex) : btCollisionDispatcher(config), m_convex(convex) {}
    void freeCollisionAlgorithm(void* p) override {
        if (!m_convex.Free(p)) btCollisionDispatcher::freeCollisionAlgorithm(p);
    }
    void dispatchAllCollisionPairs(btOverlappingPairCache* pairs, const btDispatcherInfo& info, btDispatcher* dispatcher) override {
        int n = pairs->getNumOverlappingPairs();
        m_begin = n ? pairs->getOverlappingPairArrayPtr() : nullptr;
        m_end = m_begin ? m_begin + n : nullptr;
        m_convex.BeginPass();
        btCollisionDispatcher::dispatchAllCollisionPairs(pairs, info, dispatcher);
        m_convex.EndPass();
        m_begin = m_end = nullptr;
    }
    const btBroadphasePair* begin() const { return m_begin; }
    const btBroadphasePair* end() const { return m_end; }

private:
    const btBroadphasePair* m_begin = nullptr;
    const btBroadphasePair* m_end = nullptr;
    ConvexPairCreateFunc& m_convex;
};

// The fields of a Bullet body that the pair loop and the island walk read before they need them.
// Bullet keeps most of them protected with no accessor that returns a reference, so their
// addresses come from member pointers named through this class: the compiler works them out from
// Bullet's own declarations, and they follow its layout whatever the version (a field renamed or
// gone fails the build). Never made: it only names the fields.
struct BodyFields final : btCollisionObject {
    BodyFields() = delete;
    static const void* Pose(const btCollisionObject& o) { return &o.getWorldTransform(); }
    static const void* Origin(const btCollisionObject& o) { return &o.getWorldTransform().getOrigin(); }
    static const void* Shape(const btCollisionObject& o) { return &(o.*&BodyFields::m_collisionShape); }
    static const void* Flags(const btCollisionObject& o) { return &(o.*&BodyFields::m_collisionFlags); }
    static const void* IslandTag(const btCollisionObject& o) { return &(o.*&BodyFields::m_islandTag1); }
    static const void* Activation(const btCollisionObject& o) { return &(o.*&BodyFields::m_activationState1); }
    static const void* CollideWith(const btCollisionObject& o) { return &(o.*&BodyFields::m_checkCollideWith); }
};

// In a big heap the pairs' boxes, bodies and pair states do not stay in cache, and the pair loop
// would wait for each in turn. So each pair asks for the memory of those a few places after it in
// the array: the far one's boxes and pair state, the nearer one's bodies (its boxes are in by
// then): the pose, the shape, flags and activation, and the collide-with switch.
// Always inlined: a function that only prefetches has no effect the compiler can see, and GCC
// drops a call to it altogether.
[[gnu::always_inline]] inline void PrefetchAhead(const btBroadphasePair& pair, const PairDispatcher& d) {
    constexpr int kFar = 8, kNear = 4;
    if (&pair < d.begin() || &pair >= d.end()) return;
    if (d.end() - &pair > kFar) {
        const btBroadphasePair& far = (&pair)[kFar];
        __builtin_prefetch(reinterpret_cast<const char*>(far.m_pProxy0) + 32);
        __builtin_prefetch(reinterpret_cast<const char*>(far.m_pProxy1) + 32);
        if (far.m_algorithm) {
            __builtin_prefetch(far.m_algorithm);
            __builtin_prefetch(reinterpret_cast<const char*>(far.m_algorithm) + 64);
        }
    }
    if (d.end() - &pair > kNear) {
        const btBroadphasePair& near = (&pair)[kNear];
        for (const btBroadphaseProxy* proxy : {near.m_pProxy0, near.m_pProxy1}) {
            const auto& body = *static_cast<const btCollisionObject*>(proxy->m_clientObject);
            for (const void* field : {BodyFields::Pose(body), BodyFields::Origin(body), BodyFields::Shape(body), BodyFields::Flags(body),
                         BodyFields::Activation(body), BodyFields::CollideWith(body)})
                __builtin_prefetch(field);
        }
    }
}

// The broadphase keeps pairs whose padded boxes overlap, several times the pairs that touch in a
// dense heap. Pairs whose true boxes are apart skip the narrow phase; the contacts they held are
// dropped, as the narrow phase would. (Convex pairs whose boxes overlap are told apart cheaply by
// the narrow phase itself: see ConvexPair.h.)
void TightNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    const btBroadphaseProxy* a = pair.m_pProxy0;
    const btBroadphaseProxy* b = pair.m_pProxy1;
    bool apart = !TestAabbAgainstAabb2(a->m_aabbMin, a->m_aabbMax, b->m_aabbMin, b->m_aabbMax);
    if (!apart) {
        auto* oa = static_cast<const btCollisionObject*>(a->m_clientObject);
        auto* ob = static_cast<const btCollisionObject*>(b->m_clientObject);
        if (!oa->isActive() && !ob->isActive()) return;  // asleep together: nothing changes
    }
    // The pair's spare field marks a pair whose contacts were dropped while its boxes were apart:
    // nothing adds any until they overlap again, so it need not look at its pair state.
    int& dropped = pair.m_internalTmpValue;
    if (apart) {
        if (dropped) return;
        dropped = 1;
        if (pair.m_algorithm) {
            static thread_local btManifoldArray manifolds;
            manifolds.resize(0);
            pair.m_algorithm->getAllContactManifolds(manifolds);
            for (int i = 0; i < manifolds.size(); ++i) manifolds[i]->clearManifold();
        }
        return;
    }
    dropped = 0;
    // Only a pair that goes on to the narrow phase asks for those ahead: in a heap at rest nearly
    // every pair stops above, and the prefetches would fetch what nothing reads.
    PrefetchAhead(pair, static_cast<const PairDispatcher&>(dispatcher));
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

// Bullet joins into one island every two bodies whose padded boxes overlap, walking every
// broadphase pair and both its bodies each step. Here only bodies that touch (a manifold with
// contacts) or that a joint links share an island, as the solver sees them: the walk is over the
// few manifolds, and items that merely lie near each other wake and sleep on their own. A body
// that comes to touch a sleeping one joins its island in the same step and wakes it.
class ContactIslandWorld final : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

protected:
    void calculateSimulationIslands() override {
        BT_PROFILE("calculateSimulationIslands");
        btCollisionObjectArray& objects = getCollisionObjectArray();
        int index = 0;
        for (int i = 0; i < objects.size(); ++i) {
            btCollisionObject* o = objects[i];
            if (!o->isStaticOrKinematicObject()) o->setIslandTag(index++);
            o->setCompanionId(-1);
            o->setHitFraction(1);
        }
        btSimulationIslandManager* islands = getSimulationIslandManager();
        islands->initUnionFind(index);
        btUnionFind& find = islands->getUnionFind();
        auto join = [&](const btCollisionObject* a, const btCollisionObject* b) {
            if (a && b && a->mergesSimulationIslands() && b->mergesSimulationIslands()) find.unite(a->getIslandTag(), b->getIslandTag());
        };
        btDispatcher* d = getDispatcher();
        // The manifolds lie all over memory in a big heap: each asks for the one eight on (its
        // count and bodies, at its end) and for the flags and island tag of the bodies of the one
        // four on.
        for (int i = 0, n = d->getNumManifolds(); i < n; ++i) {
            if (i + 8 < n) __builtin_prefetch(reinterpret_cast<const char*>(d->getManifoldByIndexInternal(i + 8)) + sizeof(btPersistentManifold) - 40);
            if (i + 4 < n) {
                const btPersistentManifold* ahead = d->getManifoldByIndexInternal(i + 4);
                for (const btCollisionObject* body : {ahead->getBody0(), ahead->getBody1()}) {
                    __builtin_prefetch(BodyFields::Flags(*body));
                    __builtin_prefetch(BodyFields::IslandTag(*body));
                }
            }
            const btPersistentManifold* m = d->getManifoldByIndexInternal(i);
            if (m->getNumContacts() > 0) join(m->getBody0(), m->getBody1());
        }
        for (int i = 0; i < m_predictiveManifolds.size(); ++i) join(m_predictiveManifolds[i]->getBody0(), m_predictiveManifolds[i]->getBody1());
        for (int i = 0; i < m_constraints.size(); ++i)
            if (m_constraints[i]->isEnabled()) join(&m_constraints[i]->getRigidBodyA(), &m_constraints[i]->getRigidBodyB());
        islands->storeIslandActivationState(getCollisionWorld());
    }
};
}  // namespace

// ---- entries: objects in the world ------------------------------------------------------------
/// One object's presence in the world: its Bullet body and the components that shape it.
struct PhysicsEntry {
    GameObject* go = nullptr;
    Rigidbody* body = nullptr;              // on the same object, while simulated
    std::vector<Collider*> colliders;       // simulated colliders, in the order they joined
    std::vector<Collider*> shaped;          // those with a shape; child i of the compound
    std::unique_ptr<btRigidBody> rigid;
    std::unique_ptr<btCompoundShape> compound;
    size_t index = 0;
    Kind kind = Kind::Static;
    bool dirty = true;
    bool queued = false;
    bool inWorld = false;
    bool wasActive = false;
    // What the body was built from.
    Vec3 scale{0, 0, 0};
    float mass = 0, drag = 0, angularDrag = 0;
    bool gravity = true, kinematic = false;
    // The world pose Bullet was given (static and kinematic) and the local pose last written to
    // the object (dynamic): a difference means somebody moved the object.
    Vec3 pos{0, 0, 0};
    Quat rot{1, 0, 0, 0};
    Vec3 localPos{0, 0, 0};
    Quat localRot{1, 0, 0, 0};
};

PhysicsWorld::PhysicsWorld(Scene& scene) : m_scene(scene) {
    m_config = Spare().Take();
    MakeBulletWorld();
    gDeactivationTime = m_settings.sleepDelay;
    m_emptyShape = std::make_unique<btCompoundShape>(false, 0);
    m_entries.reserve(256);
    Physics::Install(scene.engine());
}

void PhysicsWorld::MakeBulletWorld() {
    const PhysicsParts& parts = m_settings.parts;
    if (parts.narrowPhase) {
        m_convexPairs = std::make_unique<ConvexPairCreateFunc>();
        m_dispatcher = std::make_unique<PairDispatcher>(m_config.get(), *m_convexPairs);
        RegisterConvexPairs(*m_dispatcher, *m_convexPairs);
        m_dispatcher->setNearCallback(&TightNearCallback);
    } else {
        m_dispatcher = std::make_unique<btCollisionDispatcher>(m_config.get());
    }
    m_broadphase = std::make_unique<btDbvtBroadphase>();
    m_solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    if (parts.islands) m_world = std::make_unique<ContactIslandWorld>(m_dispatcher.get(), m_broadphase.get(), m_solver.get(), m_config.get());
    else m_world = std::make_unique<btDiscreteDynamicsWorld>(m_dispatcher.get(), m_broadphase.get(), m_solver.get(), m_config.get());
    m_world->setGravity(ToBt(m_settings.gravity));
    // Sleeping and static objects keep their boxes; moved ones are updated by hand in SyncEntry.
    m_world->setForceUpdateAllAabbs(false);
    m_world->getSolverInfo().m_numIterations = m_settings.solverIterations;
    // Two friction directions kept from step to step (not turned with each step's sliding
    // velocity): without them a heap's last items can creep on each other and never sleep.
    m_world->getSolverInfo().m_solverMode |= SOLVER_USE_2_FRICTION_DIRECTIONS |
                                             SOLVER_DISABLE_VELOCITY_DEPENDENT_FRICTION_DIRECTION |
                                             SOLVER_ENABLE_FRICTION_DIRECTION_CACHING;
}

// Whatever uses the configuration goes before it (the bodies are out of the world by now).
void PhysicsWorld::DropBulletWorld() {
    m_world.reset();
    m_solver.reset();
    m_broadphase.reset();
    m_dispatcher.reset();
    m_convexPairs.reset();
}

PhysicsWorld::~PhysicsWorld() {
    // Objects moved to another scene (kept across loads) carry their components into that
    // scene's world; the scene's own objects are normally gone already, and any left are let go.
    std::vector<Collider*> colliders;
    std::vector<Rigidbody*> bodies;
    for (auto& e : m_entries) {
        for (Collider* c : e->colliders) colliders.push_back(c);
        if (e->body) bodies.push_back(e->body);
    }
    for (Collider* c : colliders) Detach(*c);
    for (Rigidbody* b : bodies) Detach(*b);
    for (auto& e : m_entries) Unlink(*e);
    m_entries.clear();
    m_dirty.clear();
    m_byObject.clear();
    for (Rigidbody* b : bodies)
        if (&b->gameObject().scene() != &m_scene) b->gameObject().scene().System<PhysicsWorld>().Attach(*b);
    for (Collider* c : colliders)
        if (&c->gameObject().scene() != &m_scene) c->gameObject().scene().System<PhysicsWorld>().Attach(*c);
    DropBulletWorld();
    m_emptyShape.reset();
    Spare().Give(std::move(m_config));
}

void PhysicsWorld::PreparePools() { Spare().Prepare(); }

void PhysicsWorld::SetGravity(const Vec3& g) {
    m_settings.gravity = g;
    m_world->setGravity(ToBt(g));
    for (auto& e : m_entries) {
        if (e->kind != Kind::Dynamic || !e->inWorld) continue;
        if (e->gravity) e->rigid->setGravity(ToBt(g));
        e->rigid->activate(true);
    }
}

void PhysicsWorld::SetSettings(const PhysicsSettings& s) {
    const bool remake = s.parts != m_settings.parts;
    if (remake) {
        // Out of the old world (keeping their poses and velocities) before it goes; each entry
        // joins the new one when it is rebuilt below.
        for (auto& e : m_entries) Unlink(*e);
        DropBulletWorld();
    }
    m_settings = s;
    if (remake) MakeBulletWorld();
    m_world->setGravity(ToBt(s.gravity));
    m_world->getSolverInfo().m_numIterations = s.solverIterations;
    gDeactivationTime = s.sleepDelay;
    for (auto& e : m_entries) {
        for (Collider* c : e->colliders) c->BuildShape(glm::abs(e->go->transform.lossyScale()));
        MarkDirty(*e);
    }
}

size_t PhysicsWorld::awakeBodyCount() const {
    size_t n = 0;
    for (auto& e : m_entries)
        if (e->kind == Kind::Dynamic && e->inWorld && e->rigid->isActive()) ++n;
    return n;
}

btRigidBody* PhysicsWorld::BodyOf(PhysicsEntry& e) { return e.rigid.get(); }

PhysicsEntry& PhysicsWorld::EntryFor(GameObject& go) {
    auto it = m_byObject.find(&go);
    if (it != m_byObject.end()) return *it->second;
    auto e = std::make_unique<PhysicsEntry>();
    e->go = &go;
    e->index = m_entries.size();
    PhysicsEntry& ref = *e;
    m_entries.push_back(std::move(e));
    m_byObject.emplace(&go, &ref);
    m_followersStale = true;
    return ref;
}

void PhysicsWorld::MarkDirty(PhysicsEntry& e) {
    e.dirty = true;
    if (!e.queued) {
        e.queued = true;
        m_dirty.push_back(&e);
    }
}

void PhysicsWorld::EnsureBuilt(PhysicsEntry& e) {
    if (e.dirty) Rebuild(e);
    else SyncEntry(e);
}

void PhysicsWorld::Attach(Collider& c) {
    GameObject& go = c.gameObject();
    if (!go.GetComponent<Rigidbody>() && go.parent()) {
        if (Rigidbody* above = go.parent()->GetComponentInParent<Rigidbody>())
            Log::Warning(std::string(c.TypeName()) + " on '" + go.name + "' sits under the Rigidbody of '" + above->gameObject().name +
                    "' but is not part of it: it acts as a static collider (put a body's colliders on its own object)");
    }
    PhysicsEntry& e = EntryFor(go);
    c.link().world = this;
    c.link().entry = &e;
    e.colliders.push_back(&c);
    MarkDirty(e);
}

void PhysicsWorld::Detach(Collider& c) {
    PhysicsEntry* e = c.link().entry;
    c.link().Reset();
    if (!e) return;
    Unlink(*e);
    std::erase(e->colliders, &c);
    std::erase(e->shaped, &c);
    MarkDirty(*e);
    RemoveEntryIfEmpty(*e);
}

void PhysicsWorld::Attach(Rigidbody& b) {
    PhysicsEntry& e = EntryFor(b.gameObject());
    if (e.body && e.body != &b) {
        Log::Warning("'" + b.gameObject().name + "' has a second Rigidbody; only the first is simulated");
        return;
    }
    b.link().world = this;
    b.link().entry = &e;
    e.body = &b;
    MarkDirty(e);
}

void PhysicsWorld::Detach(Rigidbody& b) {
    PhysicsEntry* e = b.link().entry;
    b.link().Reset();
    if (!e) return;
    if (e->kind == Kind::Dynamic && e->rigid) {
        // Kept for when the body is simulated again.
        b.pendingVelocity = FromBt(e->rigid->getLinearVelocity());
        b.pendingAngularVelocity = FromBt(e->rigid->getAngularVelocity());
    }
    Unlink(*e);
    if (e->body == &b) e->body = nullptr;
    MarkDirty(*e);
    RemoveEntryIfEmpty(*e);
}

void PhysicsWorld::RemoveEntryIfEmpty(PhysicsEntry& e) {
    if (!e.colliders.empty() || e.body) return;
    Unlink(e);
    if (e.queued) std::erase(m_dirty, &e);
    m_byObject.erase(e.go);
    size_t i = e.index;
    if (i + 1 != m_entries.size()) {
        std::swap(m_entries[i], m_entries.back());
        m_entries[i]->index = i;
    }
    m_entries.pop_back();  // frees e
    m_followersStale = true;
}

void PhysicsWorld::Unlink(PhysicsEntry& e) {
    if (!e.rigid) return;
    if (e.inWorld) {
        btVector3 lo, hi;
        e.rigid->getAabb(lo, hi);
        m_world->removeRigidBody(e.rigid.get());
        e.inWorld = false;
        // Whatever rested on it has lost its support.
        if (e.kind != Kind::Dynamic && !e.shaped.empty()) WakeInBox(FromBt(lo), FromBt(hi));
    }
    // The compound refers to the colliders' shapes, which may be about to go.
    e.rigid->setCollisionShape(m_emptyShape.get());
    e.compound.reset();
}

// ---- building and syncing bodies --------------------------------------------------------------
void PhysicsWorld::WakeInBox(const Vec3& lo, const Vec3& hi) {
    struct Waker : btBroadphaseAabbCallback {
        bool process(const btBroadphaseProxy* proxy) override {
            auto* co = static_cast<btCollisionObject*>(proxy->m_clientObject);
            if (!co->isStaticOrKinematicObject()) co->activate(true);
            return true;
        }
    } waker;
    Vec3 pad(0.01f);
    m_broadphase->aabbTest(ToBt(lo - pad), ToBt(hi + pad), waker);
}

void PhysicsWorld::Rebuild(PhysicsEntry& e) {
    Unlink(e);
    e.dirty = false;
    Transform& t = e.go->transform;
    e.scale = t.lossyScale();
    Vec3 absScale = glm::abs(e.scale);
    e.shaped.clear();
    for (Collider* c : e.colliders) {
        if (c->ShapeOutdated(absScale)) c->BuildShape(absScale);
        if (c->shape()) e.shaped.push_back(c);
    }
    if (e.shaped.empty() && !e.body) return;  // nothing to simulate (e.g. a hull with too few points)

    btCollisionShape* shape = m_emptyShape.get();
    if (e.shaped.size() == 1 && e.shaped[0]->ShapeOffset() == Vec3(0)) {
        shape = e.shaped[0]->shape();
    } else if (!e.shaped.empty()) {
        e.compound = std::make_unique<btCompoundShape>(e.shaped.size() > 8, int(e.shaped.size()));
        for (Collider* c : e.shaped) {
            btTransform local(btQuaternion::getIdentity(), ToBt(c->ShapeOffset()));
            e.compound->addChildShape(local, c->shape());
        }
        shape = e.compound.get();
    }

    Kind previous = e.kind;
    bool fresh = !e.rigid;
    if (fresh) {
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, shape);
        e.rigid = std::make_unique<btRigidBody>(info);
        e.rigid->setUserPointer(&e);
    } else {
        e.rigid->setCollisionShape(shape);
    }
    btRigidBody& rb = *e.rigid;

    e.pos = t.position();
    e.rot = t.rotation();
    e.localPos = t.localPosition;
    e.localRot = t.localRotation;
    btTransform pose = Pose(e.pos, e.rot);
    rb.setWorldTransform(pose);
    rb.setInterpolationWorldTransform(pose);

    const Collider* material = e.shaped.empty() ? nullptr : e.shaped.front();
    rb.setFriction(material ? material->friction : 0.5f);
    rb.setRestitution(material ? material->bounciness : 0.f);

    e.kind = !e.body ? Kind::Static : e.body->isKinematic ? Kind::Kinematic : Kind::Dynamic;
    if (e.kind != previous || fresh) m_followersStale = true;
    int flags = rb.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
    int bodyFlags = rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY;
    if (e.kind == Kind::Dynamic) {
        const Rigidbody& b = *e.body;
        float mass = std::max(kMinMass, b.mass);
        btVector3 inertia(0, 0, 0);
        if (shape != m_emptyShape.get()) shape->calculateLocalInertia(mass, inertia);
        if (inertia.isZero()) inertia.setValue(0.004f * mass, 0.004f * mass, 0.004f * mass);
        rb.setCollisionFlags(flags);
        rb.setMassProps(mass, inertia);
        rb.updateInertiaTensor();
        // drag shrinks speed by 1/(1 + drag * dt) per step; Bullet multiplies by (1 - damping)^dt.
        double dt = m_lastDt > 0 ? m_lastDt : 0.02;
        auto damping = [dt](float d) {
            return d <= 0 ? 0.f : float(std::clamp(1.0 - std::pow(1.0 + double(d) * dt, -1.0 / dt), 0.0, 1.0));
        };
        rb.setDamping(damping(b.drag), damping(b.angularDrag));
        rb.setSleepingThresholds(m_settings.sleepLinearVelocity, m_settings.sleepAngularVelocity);
        if (!b.useGravity) bodyFlags |= BT_DISABLE_WORLD_GRAVITY;
        rb.setFlags(bodyFlags);
        if (fresh || previous != Kind::Dynamic) {
            // A body that starts (or restarts) being dynamic takes the velocity its component holds.
            rb.setLinearVelocity(ToBt(e.body->pendingVelocity));
            rb.setAngularVelocity(ToBt(e.body->pendingAngularVelocity));
            e.body->pendingVelocity = Vec3(0);
            e.body->pendingAngularVelocity = Vec3(0);
        }
        rb.forceActivationState(ACTIVE_TAG);
        rb.setDeactivationTime(0);
        e.mass = b.mass;
        e.drag = b.drag;
        e.angularDrag = b.angularDrag;
        e.gravity = b.useGravity;
        e.kinematic = false;
    } else {
        rb.setMassProps(0, btVector3(0, 0, 0));
        rb.updateInertiaTensor();
        rb.setLinearVelocity(btVector3(0, 0, 0));
        rb.setAngularVelocity(btVector3(0, 0, 0));
        rb.setFlags(bodyFlags);
        if (e.kind == Kind::Kinematic) {
            rb.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
            rb.forceActivationState(DISABLE_DEACTIVATION);
        } else {
            rb.setCollisionFlags(flags | btCollisionObject::CF_STATIC_OBJECT);
        }
        if (e.body) {
            e.mass = e.body->mass;
            e.drag = e.body->drag;
            e.angularDrag = e.body->angularDrag;
            e.gravity = e.body->useGravity;
            e.kinematic = true;
        }
    }
    e.wasActive = e.kind == Kind::Dynamic;

    if (e.shaped.empty()) m_world->addRigidBody(&rb, 0, 0);  // a body with no enabled collider touches nothing
    else m_world->addRigidBody(&rb);
    if (e.kind == Kind::Dynamic && !e.gravity) rb.setGravity(btVector3(0, 0, 0));
    e.inWorld = true;

    if (e.kind != Kind::Dynamic && !e.shaped.empty()) {
        btVector3 lo, hi;
        rb.getAabb(lo, hi);
        WakeInBox(FromBt(lo), FromBt(hi));
    }
}

void PhysicsWorld::SyncEntry(PhysicsEntry& e) {
    Transform& t = e.go->transform;
    Vec3 scale = e.go->parent() ? t.lossyScale() : t.localScale;
    bool rebuild = scale != e.scale;
    if (!rebuild) {
        Vec3 absScale = glm::abs(scale);
        for (Collider* c : e.colliders)
            if (c->ShapeOutdated(absScale)) {
                rebuild = true;
                break;
            }
    }
    if (!rebuild && e.body) {
        const Rigidbody& b = *e.body;
        rebuild = b.isKinematic != e.kinematic || b.mass != e.mass || b.drag != e.drag || b.angularDrag != e.angularDrag ||
                b.useGravity != e.gravity;
    }
    if (rebuild) {
        Rebuild(e);
        return;
    }
    if (!e.inWorld) return;
    btRigidBody& rb = *e.rigid;
    if (e.kind == Kind::Dynamic) {
        if (t.localPosition == e.localPos && t.localRotation == e.localRot) return;
        // Moved by hand: teleport, keeping the velocity.
        e.localPos = t.localPosition;
        e.localRot = t.localRotation;
        btTransform pose = Pose(t.position(), t.rotation());
        rb.setWorldTransform(pose);
        rb.setInterpolationWorldTransform(pose);
        rb.activate(true);
        m_world->updateSingleAabb(&rb);
        return;
    }
    Vec3 p = t.position();
    Quat q = t.rotation();
    if (p == e.pos && q == e.rot) return;
    e.pos = p;
    e.rot = q;
    btVector3 lo0, hi0;
    rb.getAabb(lo0, hi0);
    rb.setWorldTransform(Pose(p, q));
    m_world->updateSingleAabb(&rb);
    if (e.kind == Kind::Static && !e.shaped.empty()) {
        // Bodies asleep against a moved static collider must notice it.
        btVector3 lo1, hi1;
        rb.getAabb(lo1, hi1);
        WakeInBox(glm::min(FromBt(lo0), FromBt(lo1)), glm::max(FromBt(hi0), FromBt(hi1)));
    }
}

void PhysicsWorld::RebuildDirty() {
    if (m_dirty.empty()) return;
    std::vector<PhysicsEntry*> dirty;
    dirty.swap(m_dirty);
    for (PhysicsEntry* e : dirty) e->queued = false;
    for (PhysicsEntry* e : dirty)
        if (e->dirty) Rebuild(*e);
}

// ---- stepping ---------------------------------------------------------------------------------
namespace {
// The walks over the entries each step read, for each, the entry, its object's transform and its
// Bullet body (and, to tell whether the shape or the body changed, its components). In a big scene
// these lie all over memory and the walk would wait for each in turn, so each entry asks for those
// of the entries a few places on. (Always inlined: GCC drops a call to a function that only
// prefetches.)
[[gnu::always_inline]] inline void PrefetchLines(const void* p, size_t bytes) {
    for (size_t offset = 0; offset < bytes; offset += 64) __builtin_prefetch(static_cast<const char*>(p) + offset);
}
[[gnu::always_inline]] inline void PrefetchEntriesAhead(const std::vector<std::unique_ptr<PhysicsEntry>>& entries, size_t i, bool components) {
    constexpr size_t kFar = 8, kNear = 4;
    if (i + kFar < entries.size()) PrefetchLines(entries[i + kFar].get(), sizeof(PhysicsEntry));
    if (i + kNear >= entries.size()) return;
    const PhysicsEntry& e = *entries[i + kNear];
    __builtin_prefetch(e.go);
    PrefetchLines(&e.go->transform, sizeof(Transform));
    // The write-back reads the body's pose and activation state, which Bullet keeps in its first
    // four lines; the sync reads the body only for an object moved by hand, and one line will do.
    if (e.rigid) PrefetchLines(e.rigid.get(), components ? 64 : 256);
    if (components) {
        if (e.body) PrefetchLines(e.body, sizeof(Rigidbody));
        if (!e.colliders.empty()) PrefetchLines(e.colliders[0], sizeof(Collider));
    }
}
}  // namespace

void PhysicsWorld::SyncTransforms() {
    RebuildDirty();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        PrefetchEntriesAhead(m_entries, i, true);
        SyncEntry(*m_entries[i]);
    }
}

void PhysicsWorld::SyncForQuery() {
    RebuildDirty();
    // Dynamic bodies are where the last step left them; only what follows its object is read.
    if (m_followersStale) {
        m_followers.clear();
        for (auto& e : m_entries)
            if (e->kind != Kind::Dynamic) m_followers.push_back(e.get());
        m_followersStale = false;
    }
    for (size_t i = 0; i < m_followers.size(); ++i) {
        SyncEntry(*m_followers[i]);
        if (m_followersStale) break;  // an entry changed kind: the rest waits for the next step
    }
}

void PhysicsWorld::WriteBack() {
    for (size_t i = 0; i < m_entries.size(); ++i) {
        PrefetchEntriesAhead(m_entries, i, false);
        PhysicsEntry& e = *m_entries[i];
        if (e.kind != Kind::Dynamic || !e.inWorld) continue;
        bool active = e.rigid->isActive();
        // The step that puts a body to sleep still moved it: write that one too.
        if (active || e.wasActive) {
            const btTransform& w = e.rigid->getWorldTransform();
            Transform& t = e.go->transform;
            t.SetPosition(FromBt(w.getOrigin()));
            t.SetRotation(FromBt(w.getRotation()));
            e.localPos = t.localPosition;
            e.localRot = t.localRotation;
        }
        e.wasActive = active;
    }
}

void PhysicsWorld::Step(double dt) {
    if (!(dt > 0)) return;
    m_lastDt = dt;
    SyncTransforms();
    m_world->stepSimulation(btScalar(dt), 0, btScalar(dt));
    WriteBack();
}

// ---- queries ----------------------------------------------------------------------------------
namespace {
struct PickCallback : btCollisionWorld::ClosestRayResultCallback {
    uint32_t mask;
    int child = -1;
    PickCallback(const btVector3& from, const btVector3& to, uint32_t m) : ClosestRayResultCallback(from, to), mask(m) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* co = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        auto* e = static_cast<const PhysicsEntry*>(co->getUserPointer());
        return e && !e->shaped.empty() && (e->go->LayerBit() & mask) != 0;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        // Compounds report which child was hit; a single shape is child 0.
        child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
    }
};

bool SphereTouches(const btCollisionShape* shape, const btTransform& pose, const btVector3& c, btScalar r) {
    switch (shape->getShapeType()) {
        case SPHERE_SHAPE_PROXYTYPE: {
            btScalar R = static_cast<const btSphereShape*>(shape)->getRadius();
            return (c - pose.getOrigin()).length2() <= (r + R) * (r + R);
        }
        case BOX_SHAPE_PROXYTYPE: {
            btVector3 local = pose.invXform(c);
            btVector3 half = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
            btVector3 nearest(std::clamp(local.x(), -half.x(), half.x()), std::clamp(local.y(), -half.y(), half.y()),
                    std::clamp(local.z(), -half.z(), half.z()));
            return (local - nearest).length2() <= r * r;
        }
        default: {
            if (!shape->isConvex()) return false;
            auto* convex = static_cast<const btConvexShape*>(shape);
            // Distance between the hull's core and the sphere's centre (margins left out); the
            // surface lies one margin further out.
            btSphereShape point(r);
            btGjkEpaSolver2::sResults res;
            btTransform at(btQuaternion::getIdentity(), c);
            if (!btGjkEpaSolver2::Distance(convex, pose, &point, at, c - pose.getOrigin(), res))
                return res.status == btGjkEpaSolver2::sResults::Penetrating;
            return res.distance <= r + convex->getMargin();
        }
    }
}
}  // namespace

bool PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, uint32_t layerMask, RaycastHit& hit) {
    float len = glm::length(direction);
    if (!(len > 1e-12f) || !(maxDistance > 0) || layerMask == 0) return false;
    SyncForQuery();
    float dist = std::min(maxDistance, kMaxRayLength);
    Vec3 dir = direction / len;
    btVector3 from = ToBt(origin), to = ToBt(origin + dir * dist);
    PickCallback cb(from, to, layerMask);

    // Gather the boxes the ray crosses with where it enters each, then test the shapes nearest
    // first: once a hit is nearer than the next box, the rest cannot win. In a heap this tests a
    // handful of shapes instead of every one along the ray.
    struct Candidates : btBroadphaseRayCallback {
        const PickCallback* filter = nullptr;
        btVector3 from, dir;
        btScalar length = 0;
        std::vector<std::pair<btScalar, btCollisionObject*>>* out = nullptr;
        bool process(const btBroadphaseProxy* proxy) override {
            auto* co = static_cast<btCollisionObject*>(proxy->m_clientObject);
            if (!filter->needsCollision(co->getBroadphaseHandle())) return true;
            // Slab test against the proxy's box: where the ray enters it.
            btScalar enter = 0, leave = length;
            for (int a = 0; a < 3; ++a) {
                btScalar lo = proxy->m_aabbMin[a] - from[a], hi = proxy->m_aabbMax[a] - from[a];
                if (btFabs(dir[a]) < btScalar(1e-12)) {
                    if (lo > 0 || hi < 0) return true;
                    continue;
                }
                btScalar t0 = lo / dir[a], t1 = hi / dir[a];
                if (t0 > t1) std::swap(t0, t1);
                enter = std::max(enter, t0);
                leave = std::min(leave, t1);
                if (enter > leave) return true;
            }
            out->emplace_back(enter, co);
            return true;
        }
    } gather;
    static thread_local std::vector<std::pair<btScalar, btCollisionObject*>> candidates;
    candidates.clear();
    btVector3 unit = ToBt(dir);
    gather.filter = &cb;
    gather.from = from;
    gather.dir = unit;
    gather.length = dist;
    gather.out = &candidates;
    for (int a = 0; a < 3; ++a) {
        gather.m_rayDirectionInverse[a] = unit[a] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / unit[a];
        gather.m_signs[a] = gather.m_rayDirectionInverse[a] < 0;
    }
    gather.m_lambda_max = dist;
    m_broadphase->rayTest(from, to, gather);
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    btTransform fromT(btQuaternion::getIdentity(), from), toT(btQuaternion::getIdentity(), to);
    for (const auto& [enter, co] : candidates) {
        if (enter > cb.m_closestHitFraction * dist) break;
        btCollisionWorld::rayTestSingle(fromT, toT, co, co->getCollisionShape(), co->getWorldTransform(), cb);
    }
    if (!cb.hasHit()) return false;
    auto* e = static_cast<PhysicsEntry*>(cb.m_collisionObject->getUserPointer());
    size_t child = e->compound ? size_t(std::max(0, cb.child)) : 0;
    if (child >= e->shaped.size()) child = 0;
    hit.collider = e->shaped[child];
    hit.gameObject = e->go;
    hit.point = FromBt(cb.m_hitPointWorld);
    btVector3 n = cb.m_hitNormalWorld;
    hit.normal = n.length2() > 0 ? FromBt(n.normalized()) : -dir;
    hit.distance = cb.m_closestHitFraction * dist;
    hit.rigidbody = e->kind == Kind::Static ? nullptr : e->body;
    return true;
}

void PhysicsWorld::OverlapSphere(const Vec3& center, float radius, uint32_t layerMask, std::vector<Collider*>& out) {
    if (!(radius >= 0) || layerMask == 0) return;
    SyncForQuery();
    struct Gather : btBroadphaseAabbCallback {
        std::vector<btCollisionObject*> found;
        bool process(const btBroadphaseProxy* proxy) override {
            found.push_back(static_cast<btCollisionObject*>(proxy->m_clientObject));
            return true;
        }
    } gather;
    m_broadphase->aabbTest(ToBt(center - Vec3(radius)), ToBt(center + Vec3(radius)), gather);
    btVector3 c = ToBt(center);
    for (btCollisionObject* co : gather.found) {
        auto* e = static_cast<PhysicsEntry*>(co->getUserPointer());
        if (!e || e->shaped.empty() || (e->go->LayerBit() & layerMask) == 0) continue;
        const btTransform& pose = co->getWorldTransform();
        for (size_t i = 0; i < e->shaped.size(); ++i) {
            Collider* col = e->shaped[i];
            btTransform wt = e->compound ? pose * e->compound->getChildTransform(int(i)) : pose;
            if (SphereTouches(col->shape(), wt, c, radius)) out.push_back(col);
        }
    }
}

}  // namespace engine
