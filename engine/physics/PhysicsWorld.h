#pragma once
// The physics of one scene, on Bullet: bodies and static colliders made from the scene's collider
// and Rigidbody components, stepped by the engine's fixed-step hook (see Physics::Install), and
// queried by rays and sphere overlaps.
//
// Each step: changed components are rebuilt; static colliders and kinematic bodies take their
// objects' poses; dynamic bodies whose objects were moved by hand are teleported; Bullet advances
// one step of dt; awake dynamic bodies write their poses to their objects. Queries first rebuild
// changed components and move static colliders and kinematic bodies to their objects' poses, so
// those are seen where they are now; dynamic bodies are seen where the last step left them (an
// object moved by hand since then is found at its new place after the next step or
// SyncTransforms(), and field changes of a Rigidbody, such as isKinematic, apply then too).
#include "engine/core/Math.h"
#include "engine/core/Scene.h"
#include "engine/physics/RaycastHit.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class btBroadphaseInterface;
class btDefaultCollisionConfiguration;
class btCollisionDispatcher;
class btCollisionShape;
class btConstraintSolver;
class btDiscreteDynamicsWorld;
class btRigidBody;

namespace engine {

class Collider;
class GameObject;
class Rigidbody;
struct ConvexPairCreateFunc;
struct PhysicsEntry;

/// Which of the engine's own parts stand in for Bullet's in a world. Each one switched off puts
/// Bullet's stock part back, so that each can be measured against what it replaces
/// (bench/PhysicsBench.cpp, figures in bench/README.md). The defaults, the engine's own, are the
/// faster ones; the islands step as fast as Bullet's.
struct PhysicsParts {
    /// ConvexPair (see ConvexPair.h) for hull and box pairs, and the near callback that passes
    /// over pairs whose true boxes are apart. Off: Bullet's dispatcher as it comes.
    bool narrowPhase = true;
    /// HullShape (see HullShape.h) for mesh colliders' hulls. Off: btConvexHullShape, which the
    /// engine's narrow phase measures with Bullet's GJK and EPA (CoreDistance reads HullShape).
    bool hulls = true;
    /// Islands of bodies that touch. Off: Bullet's islands of bodies whose padded boxes overlap.
    bool islands = true;

    bool operator==(const PhysicsParts&) const = default;
};

/// Tuning shared by every body of a world; defaults suit items some 0.1..1 m across.
struct PhysicsSettings {
    Vec3 gravity{0, -9.81f, 0};
    float sleepLinearVelocity = 0.15f;   ///< m/s below which a body may fall asleep
    float sleepAngularVelocity = 1.0f;   ///< rad/s below which a body may fall asleep
    /// Seconds every body of a touching group must stay below both thresholds before the group
    /// sleeps. Bullet keeps this one value for the whole process: the last world made or set wins.
    float sleepDelay = 1.0f;
    float hullMargin = 0.01f;            ///< collision skin of convex hulls (the hull is shrunk to keep its size)
    int solverIterations = 10;
    PhysicsParts parts;
};

class PhysicsWorld : public SceneSystem {
public:
    explicit PhysicsWorld(Scene& scene);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    /// Makes Bullet's contact pools for the next world ahead of time (they take milliseconds to
    /// make; a world hands its own on to the next one when it goes). Thread-safe.
    static void PreparePools();

    Scene& scene() const { return m_scene; }

    Vec3 gravity() const { return m_settings.gravity; }
    void SetGravity(const Vec3& g);
    const PhysicsSettings& settings() const { return m_settings; }
    /// Applies new tuning to every body (rebuilds them before the next step). Other `parts` remake
    /// Bullet's world at once; the bodies keep their poses and velocities.
    void SetSettings(const PhysicsSettings& s);

    /// One physics step of dt seconds (see the class comment for what it does).
    void Step(double dt);
    /// Applies component and transform changes to Bullet without stepping.
    void SyncTransforms();

    /// The nearest hit of a ray against enabled colliders whose object's layer bit is in
    /// layerMask, within maxDistance. A ray starting inside a collider does not hit it. False
    /// (hit untouched) when nothing is hit or the direction is zero.
    bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, uint32_t layerMask, RaycastHit& hit);
    /// Appends the enabled colliders in layerMask whose shape touches or lies inside the sphere
    /// (unordered; Physics::OverlapSphere sorts).
    void OverlapSphere(const Vec3& center, float radius, uint32_t layerMask, std::vector<Collider*>& out);

    /// Entries in the world: one per object with a simulated collider or Rigidbody.
    size_t entryCount() const { return m_entries.size(); }
    /// Dynamic bodies not asleep.
    size_t awakeBodyCount() const;
    /// Bullet's world, for tests and benchmarks that compare with or inspect raw Bullet.
    btDiscreteDynamicsWorld& bulletWorld() { return *m_world; }
    /// Seconds of the step most recently taken (used to turn drag into Bullet's damping).
    double lastStep() const { return m_lastDt; }

    // Used by the components.
    void Attach(Collider& c);
    void Detach(Collider& c);
    void Attach(Rigidbody& b);
    void Detach(Rigidbody& b);
    /// Rebuilds the component's entry now when it is waiting for a rebuild.
    void EnsureBuilt(PhysicsEntry& e);
    void MarkDirty(PhysicsEntry& e);
    /// The Bullet body of an entry (btRigidBody), for the Rigidbody component.
    btRigidBody* BodyOf(PhysicsEntry& e);

private:
    PhysicsEntry& EntryFor(GameObject& go);
    void RemoveEntryIfEmpty(PhysicsEntry& e);
    void Rebuild(PhysicsEntry& e);
    void Unlink(PhysicsEntry& e);
    void SyncEntry(PhysicsEntry& e);
    void RebuildDirty();
    void SyncForQuery();
    void WriteBack();
    void WakeInBox(const Vec3& lo, const Vec3& hi);
    void MakeBulletWorld();
    void DropBulletWorld();

    Scene& m_scene;
    PhysicsSettings m_settings;
    std::unique_ptr<btDefaultCollisionConfiguration> m_config;
    std::unique_ptr<ConvexPairCreateFunc> m_convexPairs;  // outlives the dispatcher
    std::unique_ptr<btCollisionDispatcher> m_dispatcher;
    std::unique_ptr<btBroadphaseInterface> m_broadphase;
    std::unique_ptr<btConstraintSolver> m_solver;
    std::unique_ptr<btDiscreteDynamicsWorld> m_world;
    std::unique_ptr<btCollisionShape> m_emptyShape;
    std::vector<std::unique_ptr<PhysicsEntry>> m_entries;
    std::unordered_map<const GameObject*, PhysicsEntry*> m_byObject;
    std::vector<PhysicsEntry*> m_dirty;
    std::vector<PhysicsEntry*> m_followers;  // static and kinematic entries
    bool m_followersStale = true;
    double m_lastDt = 0.02;
};

}  // namespace engine
