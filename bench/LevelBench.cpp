// Figures of the game at its real load, on shipped levels:
// - the level start: the frame that loads the gameplay scene (from the level select, or a restart
//   of the same level 2.5 s into it) and the next one, which spawns the heap, on level 34 at
//   seed 4 (117 items, the heaviest shipped heap);
// - the physics step on real heaps (levels 16 and 34 at fixed seeds) while they are awake and the
//   player taps, beside stock Bullet (a plain btDiscreteDynamicsWorld with Bullet's own
//   dispatcher, broadphase, solver and convex hull shapes) stepping a copy of the same heap. The
//   two worlds take turns a step at a time; each round starts from a fresh spawn stepped 0.6 s
//   (the items landing), then steps 1 s with a tap every 0.2 s, which takes the highest item
//   out of both worlds;
// - the game's sounds: every one of them synthesised, as the game does once before its first
//   frame, at the mixer's rate (44.1 kHz) and at 48 kHz.
#include "Core/Presenter/GameSounds.h"
#include "Core/Presenter/GameplayController.h"
#include "Core/Presenter/LevelController.h"
#include "Game.h"

#include "engine/app/Engine.h"
#include "engine/services/Services.h"
#include "engine/app/StoreService.h"
#include "engine/camera/Screen.h"
#include "engine/core/Scene.h"
#include "engine/input/InjectedInput.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Random.h"
#include "engine/storage/KeyValueStore.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kStep = 0.02;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

/// The game headless on its shipped assets, consent answered, the level select loaded.
struct GameRun {
    std::unique_ptr<engine::Engine> eng;
    std::unique_ptr<trayful::Game> game;

    GameRun() {
        engine::Screen::SetVirtual(1080, 1920, 420);
        eng = std::make_unique<engine::Engine>();
        engine::InstallServices(*eng);
        engine::InputSystem::Find()->SetSource(std::make_unique<engine::InjectedInput>());
        engine::KeyValueStore& store = engine::InstallStore(*eng, engine::KeyValueStore::InMemory());
        store.SetInt("TOS_AND_PP_1_ACCEPTED", 1);
        store.SetInt("ALLOW_PERSONALIZED_ADS_1", 0);
        store.SetInt("Trayful_PersonalizedAdsAsked", 1);
        game = std::make_unique<trayful::Game>(*eng);
        game->PrepareLevels();
        game->Start();
        eng->Step(1.0 / 60);
    }
    ~GameRun() {
        game.reset();
        eng.reset();
    }
    void RequestLevel(int level, uint64_t seed) {
        engine::Random::Seed(seed);
        trayful::LevelController::Instance()->_currentLevelIndex = level;
        eng->scenes().LoadScene(trayful::kGameplayScene);
    }
    /// Loads the level and runs the frame that spawns it.
    trayful::GameplayController& Play(int level, uint64_t seed) {
        RequestLevel(level, seed);
        eng->Step(1.0 / 60);
        eng->Step(1.0 / 60);
        return *trayful::GameplayController::Instance();
    }
    engine::PhysicsWorld& World() { return eng->scenes().active()->System<engine::PhysicsWorld>(); }
};

// Arguments: level, seed, 0 = from the level select / 1 = a restart of the level.
void LevelStart(benchmark::State& state) {
    GameRun run;
    const int level = int(state.range(0));
    const uint64_t seed = uint64_t(state.range(1));
    const bool restart = state.range(2) != 0;
    double loadSum = 0, spawnSum = 0, worst = 0;
    int items = 0;
    if (restart) {
        run.Play(level, seed);
        run.eng->StepSeconds(2.5, 1.0 / 60);
    }
    for (auto _ : state) {
        if (!restart) {
            run.eng->scenes().LoadScene(trayful::kMenuScene);
            run.eng->Step(1.0 / 60);
        }
        run.RequestLevel(level, seed);
        auto t0 = Clock::now();
        run.eng->Step(1.0 / 60);  // unloads the last scene, builds the gameplay scene
        auto t1 = Clock::now();
        run.eng->Step(1.0 / 60);  // the controller's Start spawns the heap
        auto t2 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
        loadSum += Ms(t0, t1);
        spawnSum += Ms(t1, t2);
        worst = std::max({worst, Ms(t0, t1), Ms(t1, t2)});
        items = int(trayful::GameplayController::Instance()->prefabList().size());
        // A restart comes after some play: the heap that goes has landed (as in the first start,
        // the spawning frame's heap has not).
        if (restart) run.eng->StepSeconds(2.5, 1.0 / 60);
    }
    double n = double(state.iterations());
    state.counters["items"] = items;
    state.counters["load_frame_ms"] = loadSum / n;
    state.counters["spawn_frame_ms"] = spawnSum / n;
    state.counters["worst_frame_ms"] = worst;
}
BENCHMARK(LevelStart)->Args({34, 4, 0})->Args({34, 4, 1})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

/// A copy of the engine's Bullet world made of Bullet's own parts: the same bodies (poses,
/// velocities, masses, inertia, friction, restitution, damping, sleeping thresholds), the hulls
/// as btConvexHullShape with the same points, scale and margin, boxes and compounds shared.
struct StockWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> hulls;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<btRigidBody*> copyOf;  // by the engine world's collision object index

    explicit StockWorld(btDiscreteDynamicsWorld& from) {
        world.setGravity(from.getGravity());
        world.getSolverInfo().m_numIterations = from.getSolverInfo().m_numIterations;
        const btCollisionObjectArray& objects = from.getCollisionObjectArray();
        copyOf.assign(size_t(objects.size()), nullptr);
        for (int i = 0; i < objects.size(); ++i) {
            btRigidBody* src = btRigidBody::upcast(objects[i]);
            if (!src) continue;
            btCollisionShape* shape = src->getCollisionShape();
            if (auto* hull = dynamic_cast<btConvexHullShape*>(shape)) {
                auto copy = std::make_unique<btConvexHullShape>(&hull->getUnscaledPoints()[0].x(), hull->getNumPoints(), int(sizeof(btVector3)));
                copy->setLocalScaling(hull->getLocalScaling());
                copy->setMargin(hull->getMargin());
                shape = copy.get();
                hulls.push_back(std::move(copy));
            }
            btScalar mass = src->getInvMass() > 0 ? 1 / src->getInvMass() : 0;
            btVector3 inertia = src->getLocalInertia();
            btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
            info.m_startWorldTransform = src->getWorldTransform();
            info.m_friction = src->getFriction();
            info.m_restitution = src->getRestitution();
            info.m_linearDamping = src->getLinearDamping();
            info.m_angularDamping = src->getAngularDamping();
            info.m_linearSleepingThreshold = src->getLinearSleepingThreshold();
            info.m_angularSleepingThreshold = src->getAngularSleepingThreshold();
            auto body = std::make_unique<btRigidBody>(info);
            body->setCollisionFlags(src->getCollisionFlags());
            body->setLinearVelocity(src->getLinearVelocity());
            body->setAngularVelocity(src->getAngularVelocity());
            body->forceActivationState(src->getActivationState());
            body->setDeactivationTime(src->getDeactivationTime());
            world.addRigidBody(body.get(), src->getBroadphaseHandle()->m_collisionFilterGroup,
                               src->getBroadphaseHandle()->m_collisionFilterMask);
            copyOf[size_t(i)] = body.get();
            bodies.push_back(std::move(body));
        }
    }
    ~StockWorld() {
        for (auto& b : bodies)
            if (b->isInWorld()) world.removeRigidBody(b.get());
    }
};

// Arguments: level, seed.
void RealHeapStep(benchmark::State& state) {
    GameRun run;
    const int level = int(state.range(0));
    const uint64_t seed = uint64_t(state.range(1));
    constexpr int kLanding = 30, kSteps = 50, kTapEvery = 10;
    double engineMs = 0, stockMs = 0, awake = 0;
    int steps = 0, items = 0;
    for (auto _ : state) {
        state.PauseTiming();
        trayful::GameplayController& gc = run.Play(level, seed);
        items = int(gc.prefabList().size());
        engine::PhysicsWorld& world = run.World();
        for (int i = 0; i < kLanding; ++i) world.Step(kStep);
        StockWorld stock(world.bulletWorld());
        state.ResumeTiming();
        for (int i = 0; i < kSteps; ++i) {
            if (i % kTapEvery == kTapEvery - 1) {
                // The tap: the highest item still in the heap leaves both worlds.
                state.PauseTiming();
                const btCollisionObjectArray& objects = world.bulletWorld().getCollisionObjectArray();
                int best = -1;
                for (int k = 0; k < objects.size(); ++k)
                    if (!objects[k]->isStaticOrKinematicObject() && stock.copyOf[size_t(k)] && stock.copyOf[size_t(k)]->isInWorld() &&
                        (best < 0 || objects[k]->getWorldTransform().getOrigin().y() > objects[best]->getWorldTransform().getOrigin().y()))
                        best = k;
                if (best >= 0) {
                    // The engine's bodies belong to its entries, not to components: the item
                    // tapped is the one whose object sits where the body is.
                    btVector3 at = objects[best]->getWorldTransform().getOrigin();
                    engine::Collider* nearest = nullptr;
                    float nearestD2 = 1e30f;
                    for (auto& ref : gc._levelObjects) {
                        trayful::SelectItemTest* item = ref.Get();
                        auto* col = item ? item->gameObject().GetComponent<engine::Collider>() : nullptr;
                        if (!col || !col->enabled()) continue;
                        engine::Vec3 p = item->gameObject().transform.position();
                        float d2 = (btVector3(p.x, p.y, p.z) - at).length2();
                        if (d2 < nearestD2) nearestD2 = d2, nearest = col;
                    }
                    if (nearest) nearest->SetEnabled(false);
                    stock.world.removeRigidBody(stock.copyOf[size_t(best)]);
                }
                state.ResumeTiming();
            }
            auto t0 = Clock::now();
            world.Step(kStep);
            auto t1 = Clock::now();
            stock.world.stepSimulation(btScalar(kStep), 0, btScalar(kStep));
            auto t2 = Clock::now();
            engineMs += Ms(t0, t1);
            stockMs += Ms(t1, t2);
            ++steps;
        }
        awake += double(world.awakeBodyCount());
        state.PauseTiming();
        run.eng->scenes().LoadScene(trayful::kMenuScene);
        run.eng->Step(1.0 / 60);
        state.ResumeTiming();
    }
    state.counters["items"] = items;
    state.counters["awake_at_end"] = awake / double(state.iterations());
    state.counters["engine_step_ms"] = engineMs / steps;
    state.counters["stock_step_ms"] = stockMs / steps;
    state.counters["engine_over_stock"] = stockMs > 0 ? engineMs / stockMs : 0;
}
BENCHMARK(RealHeapStep)->Args({16, 1})->Args({34, 4})->Unit(benchmark::kMillisecond)->Iterations(12);

// Argument: the sample rate.
void BM_GameSoundsRenderAll(benchmark::State& state) {
    const int rate = int(state.range(0));
    double musicMs = 0;
    size_t samples = 0;
    for (auto _ : state) {
        samples = 0;
        for (std::string_view name : trayful::GameSounds::kNames) {
            auto t0 = Clock::now();
            auto clip = trayful::GameSounds::Render(name, rate);
            if (name == trayful::GameSounds::kMusic) musicMs += Ms(t0, Clock::now());
            samples += clip->samples.size();
            benchmark::DoNotOptimize(clip->samples.data());
        }
    }
    state.counters["samples"] = double(samples);
    state.counters["music_ms"] = musicMs / double(state.iterations());
}
BENCHMARK(BM_GameSoundsRenderAll)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond);

}  // namespace
