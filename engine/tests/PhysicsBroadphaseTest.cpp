/*
 * Feeds the same box moves to the engine's broadphase and to Bullet's btDbvtBroadphase and
 * requires equal overlapping pairs after each step. Each box has one proxy in either structure,
 * and pairs are matched by proxy uid, so creation and destruction must happen in the same order on
 * both sides. A second check goes over the boxes by brute force.
 */
#include "engine/physics/Broadphase.h"

#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using PairSet = std::set<std::pair<int, int>>;

// Puts the smaller uid first, so (7, 3) and (3, 7) become one entry, and the set removes any
// difference in cache order.
PairSet Pairs(btOverlappingPairCache& cache) {
    PairSet out;
    for (int i = 0; i < cache.getNumOverlappingPairs(); ++i) {
        const btBroadphasePair& p = cache.getOverlappingPairArray()[i];
        out.emplace(std::min(p.m_pProxy0->getUid(), p.m_pProxy1->getUid()), std::max(p.m_pProxy0->getUid(), p.m_pProxy1->getUid()));
    }
    return out;
}

// Boxes drifting at different speeds, some jumping now and then, a few static ones and one that
// collides with nothing, with boxes coming and going: the engine's broadphase and Bullet's own,
// given the same moves, must hold the same pairs after every step, and every two volumes that
// overlap (and may collide) must have their pair.
TEST(PhysicsBroadphaseTest, HoldsTheSamePairsAsBulletsOwnWhileBoxesMoveComeAndGo) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    engine::PairCache cache;
    engine::Broadphase ours(cache);
    btDbvtBroadphase stock;

    // Field a is the proxy in the engine's broadphase and b its twin in Bullet's; both always get
    // the same bounds.
    struct Box {
        btVector3 at, velocity;
        float half;
        int group, mask;
        btBroadphaseProxy* a = nullptr;
        btBroadphaseProxy* b = nullptr;
    };
    // The fixed seed repeats the same moves on each run, so a failing step can be reproduced.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(-1.f, 1.f);
    std::vector<Box> boxes;
    auto add = [&](int group, int mask) {
        Box box;
        box.at = btVector3(unit(rng) * 1.2f, unit(rng) * 1.2f, unit(rng) * 1.2f);
        box.velocity = group == btBroadphaseProxy::StaticFilter ? btVector3(0, 0, 0) : btVector3(unit(rng), unit(rng), unit(rng)) * (0.002f + 0.03f * std::abs(unit(rng)));
        box.half = 0.1f + 0.1f * std::abs(unit(rng));
        box.group = group;
        box.mask = mask;
        btVector3 h(box.half, box.half, box.half);
        box.a = ours.createProxy(box.at - h, box.at + h, BOX_SHAPE_PROXYTYPE, nullptr, group, mask, &dispatcher);
        box.b = stock.createProxy(box.at - h, box.at + h, BOX_SHAPE_PROXYTYPE, nullptr, group, mask, &dispatcher);
        // Equal uids are what make the two pair sets comparable.
        ASSERT_EQ(box.a->getUid(), box.b->getUid());
        boxes.push_back(box);
    };
    const int all = btBroadphaseProxy::AllFilter, fixed = btBroadphaseProxy::StaticFilter, dynamic = btBroadphaseProxy::DefaultFilter;
    // The mask leaves out the static group, so static boxes never pair with each other.
    for (int i = 0; i < 6; ++i) add(fixed, all ^ fixed);
    add(dynamic, 0);
    for (int i = 0; i < 120; ++i) add(dynamic, all);

    for (int step = 0; step < 300; ++step) {
        for (size_t i = 0; i < boxes.size(); ++i) {
            Box& box = boxes[i];
            if (box.velocity.isZero()) continue;
            if (i % 3 == 0 && step % 40 > 30) continue;  // resting a while: moves to the tree's fixed set
            box.at += box.velocity;
            if (rng() % 500 == 0) box.at = btVector3(unit(rng) * 1.2f, unit(rng) * 1.2f, unit(rng) * 1.2f);
            // A box past 1.2 on an axis turns back, which keeps the boxes crowded enough to go on
            // overlapping.
            for (int k = 0; k < 3; ++k)
                if (std::abs(box.at[k]) > 1.2f) box.velocity[k] = -box.velocity[k];
            btVector3 h(box.half, box.half, box.half);
            ours.setAabb(box.a, box.at - h, box.at + h, &dispatcher);
            stock.setAabb(box.b, box.at - h, box.at + h, &dispatcher);
        }
        if (step % 50 == 25) {  // one goes, another comes
            // Picks index 35 or 85: past the seven special boxes at the front and within the 127
            // present.
            size_t gone = 10 + size_t(step) % 100;
            ours.destroyProxy(boxes[gone].a, &dispatcher);
            stock.destroyProxy(boxes[gone].b, &dispatcher);
            boxes.erase(boxes.begin() + std::ptrdiff_t(gone));
            add(dynamic, all);
        }
        ours.calculateOverlappingPairs(&dispatcher);
        stock.calculateOverlappingPairs(&dispatcher);

        ASSERT_EQ(Pairs(cache), Pairs(*stock.getOverlappingPairCache())) << "step " << step;
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                auto* p = static_cast<btDbvtProxy*>(boxes[i].a);
                auto* q = static_cast<btDbvtProxy*>(boxes[j].a);
                // Each side's group must be in the other's mask; one direction is not enough.
                bool admitted = (p->m_collisionFilterGroup & q->m_collisionFilterMask) && (q->m_collisionFilterGroup & p->m_collisionFilterMask);
                // Tests the volumes stored in the tree, not the exact boxes, and so catches a pair
                // that both broadphases missed.
                if (admitted && Intersect(p->leaf->volume, q->leaf->volume)) {
                    ASSERT_NE(cache.findPair(p, q), nullptr) << "step " << step << ", boxes " << i << " and " << j;
                }
            }
    }
    // Guards against a run where the sets agree merely because hardly anything overlaps.
    EXPECT_GT(cache.getNumOverlappingPairs(), 100);
    // The proxies are given back while both broadphases and the dispatcher still exist.
    for (Box& box : boxes) {
        ours.destroyProxy(box.a, &dispatcher);
        stock.destroyProxy(box.b, &dispatcher);
    }
}

}  // namespace
