/*
 * Pushes loose bodies away from the level's explosion points, then emits one trace with the
 * totals. The points come from the current gameplay controller, and the physics overlap query
 * supplies the colliders around each of them.
 */
#include "Core/Data/BoosterFan.h"

#include "Core/Presenter/GameplayController.h"

#include "engine/log/Trace.h"
#include "engine/physics/Physics.h"

namespace trayful {

void BoosterFan::Play() {
    GameplayController* gc = GameplayController::Instance();
    if (!gc) return;
    int points = 0;
    int pushes = 0;
    for (const engine::Ref<engine::GameObject>& pointRef : gc->explosionTransform) {
        engine::GameObject* point = pointRef.Get();
        if (!point) continue;
        ++points;
        engine::Vec3 centre = point->transform.position();
        // The loop runs per collider and per point, so a body with two colliders in one sphere, or
        // one within reach of two points, is pushed twice and the forces add up.
        for (engine::Collider* collider : engine::Physics::OverlapSphere(centre, explosionRadius, engine::Physics::AllLayers)) {
            // Only the body on the collider's own object: a child collider is not part of its
            // parent's body.
            auto* body = collider->gameObject().GetComponent<engine::Rigidbody>();
            if (!body) continue;
            body->AddExplosionForce(explosionPower, centre, explosionRadius, kUpwardsModifier, engine::ForceMode::Force);
            // Counts force calls on non-kinematic bodies, not distinct bodies.
            if (!body->isKinematic) ++pushes;
        }
    }
    engine::Trace::Emit("booster", {{"booster", "Fan"},
                                    {"points", points},
                                    {"pushes", pushes},
                                    {"power", explosionPower},
                                    {"radius", explosionRadius}});
}

}  // namespace trayful
