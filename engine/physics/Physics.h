#pragma once
// Static facade over the physics worlds of every loaded scene (the active scene, then the
// persistent one): the fixed-step hook and the queries gameplay code makes.
#include "engine/camera/Ray.h"
#include "engine/core/Math.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Bounds.h"
#include "engine/physics/Collider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RaycastHit.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace engine {

class Engine;

class Physics {
public:
    static constexpr uint32_t AllLayers = ~0u;
    static constexpr float Infinity = std::numeric_limits<float>::infinity();

    /// Hooks the stepping of every loaded scene's world into the engine's fixed steps. Called by
    /// each world when it is made; calling it again does nothing.
    static void Install(Engine& engine);

    /// Nearest hit over every loaded scene's world; see PhysicsWorld::Raycast. An infinite (or
    /// huge) maxDistance is cut to 100 km.
    static bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, uint32_t layerMask, RaycastHit& hit);
    static bool Raycast(const Ray& ray, float maxDistance, uint32_t layerMask, RaycastHit& hit) {
        return Raycast(ray.origin, ray.direction, maxDistance, layerMask, hit);
    }
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = Infinity, uint32_t layerMask = AllLayers) {
        return Raycast(ray.origin, ray.direction, maxDistance, layerMask, hit);
    }
    /// Enabled colliders in layerMask touching or inside the sphere, over every loaded world,
    /// ordered by collider InstanceId (creation order). A body with several colliders appears once
    /// per collider.
    static std::vector<Collider*> OverlapSphere(const Vec3& center, float radius, uint32_t layerMask = AllLayers);

    /// Gravity of the active scene's world (the default when it has none yet).
    static Vec3 gravity();
    /// Sets gravity in every loaded world.
    static void SetGravity(const Vec3& g);
    /// Applies component and transform changes of every loaded world to Bullet now.
    static void SyncTransforms();
};

}  // namespace engine
