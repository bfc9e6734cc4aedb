/*
 * Passes static calls on to the PhysicsWorld of each loaded scene and merges what comes back;
 * scenes without a world are skipped. Install registers one fixed-step hook per engine. The other
 * calls look up the current engine themselves, and without one they do nothing or return an empty
 * or default result.
 */
#include "engine/physics/Physics.h"

#include "engine/app/Engine.h"

#include <algorithm>

namespace engine {

namespace {
/// Marks an engine whose fixed steps drive the physics worlds.
struct PhysicsStepper {
    Engine* engine = nullptr;
    int hook = 0;
    // Calls into the engine, which must therefore still be alive here.
    ~PhysicsStepper() {
        if (engine) engine->RemoveHook(hook);
    }
};

template <class F>
void ForEachWorld(F&& f) {
    Engine* e = Engine::TryCurrent();
    if (!e) return;
    e->scenes().ForEachLoadedScene([&](Scene& s) {
        if (PhysicsWorld* w = s.FindSystem<PhysicsWorld>()) f(*w);
    });
}
}  // namespace

void Physics::Install(Engine& engine) {
    // The service doubles as the installed flag; a second hook would step every world twice.
    if (engine.FindService<PhysicsStepper>()) return;
    auto stepper = std::make_unique<PhysicsStepper>();
    stepper->engine = &engine;
    Engine* e = &engine;
    stepper->hook = engine.AddFixedStepHook([e](double dt) {
        e->scenes().ForEachLoadedScene([dt](Scene& s) {
            if (PhysicsWorld* w = s.FindSystem<PhysicsWorld>()) w->Step(dt);
        });
    });
    engine.SetService(std::move(stepper));
}

bool Physics::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, uint32_t layerMask, RaycastHit& hit) {
    bool any = false;
    ForEachWorld([&](PhysicsWorld& w) {
        RaycastHit h;
        // After a hit at 10, the next world searches only up to 10 and replaces the hit only if
        // strictly nearer. With no hit at all, the caller's hit stays untouched.
        float limit = any ? hit.distance : maxDistance;
        if (w.Raycast(origin, direction, limit, layerMask, h) && (!any || h.distance < hit.distance)) {
            hit = h;
            any = true;
        }
    });
    return any;
}

std::vector<Collider*> Physics::OverlapSphere(const Vec3& center, float radius, uint32_t layerMask) {
    std::vector<Collider*> out;
    ForEachWorld([&](PhysicsWorld& w) { w.OverlapSphere(center, radius, layerMask, out); });
    // Worlds append one after another in the order their broadphase finds things, so only the
    // merged list can be put in id order.
    std::sort(out.begin(), out.end(), [](const Collider* a, const Collider* b) { return a->InstanceId() < b->InstanceId(); });
    return out;
}

Vec3 Physics::gravity() {
    Engine* e = Engine::TryCurrent();
    Scene* s = e ? e->scenes().active() : nullptr;
    PhysicsWorld* w = s ? s->FindSystem<PhysicsWorld>() : nullptr;
    return w ? w->gravity() : PhysicsSettings{}.gravity;
}

void Physics::SetGravity(const Vec3& g) {
    ForEachWorld([&](PhysicsWorld& w) { w.SetGravity(g); });
}

void Physics::SyncTransforms() {
    ForEachWorld([](PhysicsWorld& w) { w.SyncTransforms(); });
}

}  // namespace engine
