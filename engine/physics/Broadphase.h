#pragma once
// Bullet's dynamic-tree broadphase and hashed pair cache, less one waste. When a body's box grows
// out of its padded volume in the tree, the tree reports every volume the new one overlaps and
// the cache looks each pair up in its hash table, nearly always to find it there already: in a
// settling heap some twenty look-ups for each new pair, scattered across a table too big for the
// cache. But every two volumes that overlap already have their pair (the broadphase adds a pair
// when its volumes come to overlap, and drops it only once they no longer do), so a volume that
// overlapped the moving one before the move needs no look-up.
//
// That holds as long as a pair's admission (the proxies' filter groups and masks) does not change
// while both are in the broadphase, which is how the world uses it: a body whose filter changes
// is taken out and added again.
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>

namespace engine {

class PairCache final : public btHashedOverlappingPairCache {
public:
    /// While `moving`'s volume moves from `before`, pairs with volumes that overlapped it are known.
    void BeginMove(const btDbvtProxy* moving, const btDbvtVolume& before) {
        m_moving = moving;
        m_before = before;
    }
    void EndMove() { m_moving = nullptr; }

    /// During a move, returns null without a look-up for a pair known to be there.
    btBroadphasePair* addOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b) override;

private:
    const btDbvtProxy* m_moving = nullptr;
    btDbvtVolume m_before;
};

class Broadphase final : public btDbvtBroadphase {
public:
    explicit Broadphase(PairCache& pairs) : btDbvtBroadphase(&pairs), m_pairs(pairs) {}
    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax, btDispatcher* dispatcher) override;

private:
    PairCache& m_pairs;
};

}  // namespace engine
