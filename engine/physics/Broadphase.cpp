#include "engine/physics/Broadphase.h"

namespace engine {

btBroadphasePair* PairCache::addOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b) {
    if (m_moving) {
        const btBroadphaseProxy* other = a == m_moving ? b : b == m_moving ? a : nullptr;
        if (other && Intersect(static_cast<const btDbvtProxy*>(other)->leaf->volume, m_before)) return nullptr;
    }
    return btHashedOverlappingPairCache::addOverlappingPair(a, b);
}

void Broadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax, btDispatcher* dispatcher) {
    auto* p = static_cast<btDbvtProxy*>(proxy);
    // Kept by value: a volume moving between the tree's two sets gets a new leaf.
    m_pairs.BeginMove(p, p->leaf->volume);
    btDbvtBroadphase::setAabb(proxy, aabbMin, aabbMax, dispatcher);
    m_pairs.EndMove();
}

}  // namespace engine
