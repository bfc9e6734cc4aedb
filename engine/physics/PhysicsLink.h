#pragma once
// Bookkeeping that ties a physics component to its world. Copies start unlinked, so a cloned
// component joins its own world entry when it is enabled.
#include <memory>

class btCollisionShape;

namespace engine {

class PhysicsWorld;
struct PhysicsEntry;

struct ColliderLink {
    PhysicsWorld* world = nullptr;
    PhysicsEntry* entry = nullptr;
    ColliderLink() = default;
    ColliderLink(const ColliderLink&) {}
    ColliderLink& operator=(const ColliderLink&) { return *this; }
    void Reset() {
        world = nullptr;
        entry = nullptr;
    }
};

using BodyLink = ColliderLink;

/// A Bullet shape; colliders built from the same data may hold the same one.
using ShapePtr = std::shared_ptr<btCollisionShape>;

/// Holds a collider's Bullet shape; copies start empty (the copy builds its own).
struct ShapeHolder {
    ShapePtr ptr;
    ShapeHolder() = default;
    ShapeHolder(const ShapeHolder&) {}
    ShapeHolder& operator=(const ShapeHolder&) { return *this; }
    btCollisionShape* get() const { return ptr.get(); }
};

}  // namespace engine
