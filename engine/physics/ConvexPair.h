#pragma once
// The narrow phase for pairs of convex hulls and boxes, which make up nearly every pair in a heap
// of items in a box. It gives what Bullet's general convex-convex algorithm gives (one new contact
// per step, from the closest or deepest points of the two shapes, added to a persistent manifold)
// for much less work, because most pairs change little from one step to the next:
//  - a pair found apart is not looked at again until B can have moved, against A, as far as the
//    gap that was left (its moves and turns since then bound that);
//  - for a pair that was apart, the separating direction found last is tried first: two support
//    queries along it tell that the pair is still apart;
//  - GJK on the shapes' cores (engine hulls and boxes: see CoreDistance.h) starts from the simplex
//    it ended on last time; EPA runs only when the cores overlap, and starts from the
//    tetrahedron GJK ended on;
//  - a touching pair that moved less than 1 mm and 2 degrees against itself keeps its contacts,
//    which follow the bodies, without being measured again;
//  - a pair apart gives its manifold back, so the islands and the solver do not walk it.
#include <BulletCollision/CollisionDispatch/btCollisionCreateFunc.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>

#include <LinearMath/btQuaternion.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class btCollisionDispatcher;
class btConvexPenetrationDepthSolver;

namespace engine {

struct ConvexPairCreateFunc : btCollisionAlgorithmCreateFunc {
    ConvexPairCreateFunc();
    ~ConvexPairCreateFunc() override;
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
            const btCollisionObjectWrapper* body1) override;

    /// Takes back a pair state's memory (its destructor has run); false, doing nothing, when p was
    /// not made here.
    bool Free(void* p);

    /// Brackets the dispatcher's pass over the pairs, during which no body moves: each body's
    /// rotation, which all its pairs read, is then worked out once.
    void BeginPass() {
        ++m_pass;
        m_inPass = true;
    }
    void EndPass() { m_inPass = false; }
    /// The rotation of the pose a pair test sees.
    btQuaternion RotationOf(const btCollisionObjectWrapper& w) {
        const btCollisionObject* o = w.getCollisionObject();
        const size_t i = size_t(o->getWorldArrayIndex());
        // Only a body's own pose (not a compound's part), and only while nothing moves.
        if (m_inPass && i < m_rotations.size() && &w.getWorldTransform() == &o->getWorldTransform() && m_rotations[i].pass == m_pass)
            return m_rotations[i].q;
        return WorkOutRotation(w);
    }

    std::unique_ptr<btConvexPenetrationDepthSolver> penetration;

private:
    struct Rotation {
        btQuaternion q;
        uint64_t pass = 0;  // the pass it was worked out in
    };
    btQuaternion WorkOutRotation(const btCollisionObjectWrapper& w);
    std::vector<Rotation> m_rotations;  // by the body's index in the world
    uint64_t m_pass = 0;
    bool m_inPass = false;

    // Pair states lie side by side in blocks, in the order they were made, which is the order of
    // the broadphase's pairs: the narrow phase reads them as one stream. Only the newest block
    // hands out slots that were given back; an older one is freed when its last state goes.
    struct Block {
        char* base = nullptr;
        size_t slots = 0, used = 0, live = 0;
        std::vector<char*> free;
    };
    char* Allocate();
    const Block* BlockOf(const void* p) const;
    std::vector<Block> m_blocks;  // the newest last
};

/// Registers the algorithm for hull-hull, hull-box and box-hull pairs on a dispatcher.
void RegisterConvexPairs(btCollisionDispatcher& dispatcher, ConvexPairCreateFunc& create);

}  // namespace engine
