// Physics figures: a step of a heap of convex items settling in a box and once asleep, the same
// world stepped through bare Bullet, the 1,000-item step against the 300-item one in turns, each
// of the engine's own physics parts against Bullet's stock part, and a pick ray into a 300-item
// heap.
//
// The heap: N convex-hull items (three kinds, 0.2 to 0.3 m across, 14 to 24 points) dropped in a
// grid into an open box whose floor grows with N: N / 6.5 slots of 0.4 m square, so every heap is
// 6.5 items deep, and the items are dropped from the same span of heights whatever N (the grid's
// layers are 0.35 m apart for 6.5 items a slot). A deeper heap, or one dropped from higher, costs
// more for each item while it settles, which would blur how the cost grows with N. "Settling"
// steps are those from 0.6 s to 1.6 s after the drop, when the items pile up; the scene is rebuilt
// (outside the timing) every 50 steps. The bare-Bullet runs step the very same
// btDiscreteDynamicsWorld the engine built, through stepSimulation alone, so the difference is
// what the engine adds around it.
#include "engine/app/Engine.h"
#include "engine/camera/Camera.h"
#include "engine/camera/Screen.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Physics.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr double kStep = 0.02;
constexpr int kItemLayer = 8;

std::vector<Vec3> Crate(Vec3 half) {
    std::vector<Vec3> pts;
    for (int i = 0; i < 8; ++i) {
        Vec3 s(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
        for (int axis = 0; axis < 3; ++axis) {
            Vec3 p = s * half;
            p[axis] *= 0.7f;
            pts.push_back(p);
        }
    }
    return pts;
}

std::vector<Vec3> Gem(float r) {
    std::vector<Vec3> pts = {{r, 0, 0}, {-r, 0, 0}, {0, r * 0.8f, 0}, {0, -r * 0.8f, 0}, {0, 0, r}, {0, 0, -r}};
    for (int i = 0; i < 8; ++i) pts.push_back(Vec3(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.4f : -0.4f, i & 4 ? 0.5f : -0.5f) * r);
    return pts;
}

std::vector<Vec3> Can(float r, float h) {
    std::vector<Vec3> pts;
    for (int i = 0; i < 8; ++i) {
        float a = float(i) * 6.2831853f / 8;
        pts.push_back(Vec3(std::cos(a) * r, h / 2, std::sin(a) * r));
        pts.push_back(Vec3(std::cos(a) * r, -h / 2, std::sin(a) * r));
    }
    return pts;
}

/// An engine with one scene holding the box and the heap (or the heap in a scene of an engine
/// made elsewhere, which must outlive it).
struct Heap {
    std::unique_ptr<Engine> eng;
    Scene* scene = nullptr;
    PhysicsWorld* world = nullptr;
    std::vector<Rigidbody*> items;
    float width = 0;  // inner size of the box along x
    float depth = 0;  // and along z

    /// variant: another set of the items' starting turns (0: the heap every benchmark drops).
    explicit Heap(int n, const PhysicsParts& parts = {}, int variant = 0) {
        eng = std::make_unique<Engine>();
        eng->scenes().Register("Bench", [](Scene&) {});
        eng->scenes().LoadSceneNow("Bench");
        Build(*eng->scenes().active(), n, parts, variant);
    }
    Heap(Scene& in, int n, const PhysicsParts& parts) { Build(in, n, parts, 0); }

    void Build(Scene& in, int n, const PhysicsParts& parts, int variant) {
        scene = &in;
        // Items drop from a grid of cols x rows places, spread over the floor; item i drops from
        // 0.35 m higher for every n / 6.5 items before it.
        const float slots = float(n) / 6.5f, slotSize = 0.4f;
        int cols = std::max(1, int(std::lround(std::sqrt(slots))));
        int rows = std::max(1, int(std::lround(slots / float(cols))));
        const float spacing = slotSize * std::sqrt(slots / float(cols * rows));
        width = float(cols) * spacing;
        depth = float(rows) * spacing;
        const float wall = 0.2f, height = 3.f;
        auto box = [&](const char* name, Vec3 pos, Vec3 size) {
            GameObject* go = scene->CreateGameObject(name);
            go->transform.localPosition = pos;
            go->AddComponent<BoxCollider>()->size = size;
        };
        box("floor", {0, -wall / 2, 0}, {width + 2 * wall, wall, depth + 2 * wall});
        box("wall+x", {width / 2 + wall / 2, height / 2, 0}, {wall, height, depth + 2 * wall});
        box("wall-x", {-width / 2 - wall / 2, height / 2, 0}, {wall, height, depth + 2 * wall});
        box("wall+z", {0, height / 2, depth / 2 + wall / 2}, {width, height, wall});
        box("wall-z", {0, height / 2, -depth / 2 - wall / 2}, {width, height, wall});
        const std::vector<Vec3> kinds[] = {Crate(Vec3(0.15f, 0.1f, 0.12f)), Gem(0.13f), Can(0.1f, 0.22f)};
        for (int i = 0; i < n; ++i) {
            int slot = i % (cols * rows);
            Vec3 pos((float(slot % cols) + 0.5f) * spacing - width / 2, 0.3f + float(i) / slots * 0.35f,
                    (float(slot / cols) + 0.5f) * spacing - depth / 2);
            GameObject* go = scene->CreateGameObject("item" + std::to_string(i));
            go->SetLayer(kItemLayer);
            go->transform.localPosition = pos;
            const int turn = i + 101 * variant;
            go->transform.localRotation = QuatFromEuler(Vec3(float(turn * 37 % 360), float(turn * 73 % 360), float(turn * 11 % 360)));
            go->AddComponent<MeshCollider>()->SetConvexPoints(kinds[i % 3]);
            items.push_back(go->AddComponent<Rigidbody>());
        }
        world = &scene->System<PhysicsWorld>();
        if (parts != PhysicsParts{}) {
            PhysicsSettings settings = world->settings();
            settings.parts = parts;
            world->SetSettings(settings);
        }
        world->SyncTransforms();
    }

    void StepEngine(int steps) {
        for (int i = 0; i < steps; ++i) world->Step(kStep);
    }
    /// Steps until every item sleeps (or a minute of simulated time passes); returns the steps.
    int SettleFully() {
        for (int i = 0; i < 3000; ++i) {
            world->Step(kStep);
            if (i % 10 == 0 && world->awakeBodyCount() == 0) return i + 1;
        }
        return 3000;
    }
};

constexpr int kSettleStart = 30;   // 0.6 s after the drop
constexpr int kSettleWindow = 50;  // 1 s of steps per built heap
// The early steps of a window cost more than the late ones, so settling runs time whole windows.
constexpr int kSettleWindows = 10;

template <bool Raw>
void StepSettling(benchmark::State& state) {
    const int n = int(state.range(0));
    std::unique_ptr<Heap> heap;
    int used = kSettleWindow;
    double awake = 0;
    int windows = 0;
    for (auto _ : state) {
        if (used == kSettleWindow) {
            state.PauseTiming();
            // Sampled here, untimed: counting walks every body, which the step itself need not.
            if (heap) {
                awake += double(heap->world->awakeBodyCount());
                ++windows;
            }
            heap.reset();
            heap = std::make_unique<Heap>(n);
            heap->StepEngine(kSettleStart);
            used = 0;
            state.ResumeTiming();
        }
        if constexpr (Raw) heap->world->bulletWorld().stepSimulation(btScalar(kStep), 0, btScalar(kStep));
        else heap->world->Step(kStep);
        ++used;
    }
    state.counters["items"] = n;
    state.counters["awake"] = windows ? awake / windows : double(heap->world->awakeBodyCount());  // at the end of a window
    state.counters["manifolds"] = heap->world->bulletWorld().getDispatcher()->getNumManifolds();
    state.counters["pairs"] = heap->world->bulletWorld().getBroadphase()->getOverlappingPairCache()->getNumOverlappingPairs();
    {
        auto* pc = heap->world->bulletWorld().getBroadphase()->getOverlappingPairCache();
        int tight = 0;
        for (int i = 0; i < pc->getNumOverlappingPairs(); ++i) {
            auto& p = pc->getOverlappingPairArray()[i];
            tight += TestAabbAgainstAabb2(p.m_pProxy0->m_aabbMin, p.m_pProxy0->m_aabbMax, p.m_pProxy1->m_aabbMin, p.m_pProxy1->m_aabbMax);
        }
        int touching = 0, contacts = 0;
        auto* d = heap->world->bulletWorld().getDispatcher();
        for (int i = 0; i < d->getNumManifolds(); ++i) { int c = d->getManifoldByIndexInternal(i)->getNumContacts(); touching += c > 0; contacts += c; }
        state.counters["tight"] = tight; state.counters["touching"] = touching; state.counters["contacts"] = contacts;
    }
    heap.reset();
}

template <bool Raw>
void StepAsleep(benchmark::State& state) {
    const int n = int(state.range(0));
    Heap heap(n);
    int steps = heap.SettleFully();
    for (auto _ : state) {
        if constexpr (Raw) heap.world->bulletWorld().stepSimulation(btScalar(kStep), 0, btScalar(kStep));
        else heap.world->Step(kStep);
    }
    state.counters["items"] = n;
    state.counters["awake"] = double(heap.world->awakeBodyCount());
    state.counters["settle_s"] = steps * kStep;
}

void EngineStepSettling(benchmark::State& s) { StepSettling<false>(s); }
void RawBulletStepSettling(benchmark::State& s) { StepSettling<true>(s); }
void EngineStepAsleep(benchmark::State& s) { StepAsleep<false>(s); }
void RawBulletStepAsleep(benchmark::State& s) { StepAsleep<true>(s); }

constexpr int kSettleSteps = kSettleWindows * kSettleWindow;
BENCHMARK(EngineStepSettling)->Arg(100)->Arg(300)->Arg(1000)->Iterations(kSettleSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(RawBulletStepSettling)->Arg(100)->Arg(300)->Arg(1000)->Iterations(kSettleSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineStepAsleep)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(RawBulletStepAsleep)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

/// A tap on the settled heap: a ray from a camera above the box through a pixel, against the item
/// layer, at most 50 m long, nearest hit.
void PickRay(benchmark::State& state) {
    Screen::SetVirtual(1080, 1920, 420);
    Heap heap(int(state.range(0)));
    heap.SettleFully();
    GameObject* camGo = heap.scene->CreateGameObject("Camera");
    camGo->tag = "MainCamera";
    camGo->transform.localPosition = Vec3(0, 9, -4);
    camGo->transform.localRotation = QuatFromEuler(Vec3(65, 0, 0));
    Camera* cam = camGo->AddComponent<Camera>();
    // Pixels spread over the heap's screen area.
    std::vector<Ray> rays;
    for (int i = 0; i < 64; ++i) {
        float u = float((i * 37) % 64) / 63.f - 0.5f, v = float((i * 11) % 64) / 63.f - 0.5f;
        Vec3 target(u * heap.width * 0.9f, 0.6f, v * heap.depth * 0.9f);
        rays.push_back(cam->ScreenPointToRay(cam->WorldToScreenPoint(target)));
    }
    size_t i = 0, hits = 0;
    RaycastHit hit;
    for (auto _ : state) {
        const Ray& r = rays[i++ & 63];
        bool got = Physics::Raycast(r.origin, r.direction, 50.f, 1u << kItemLayer, hit);
        hits += got;
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hit_rate"] = double(hits) / double(state.iterations());
    Screen::Reset();
}
BENCHMARK(PickRay)->Arg(300)->Unit(benchmark::kMicrosecond);

/// The fan booster's query: every item within 1 m of a point in the heap.
void OverlapSphere(benchmark::State& state) {
    Heap heap(int(state.range(0)));
    heap.SettleFully();
    size_t found = 0;
    for (auto _ : state) {
        auto cols = Physics::OverlapSphere(Vec3(0, 0.4f, 0), 1.f, 1u << kItemLayer);
        found += cols.size();
        benchmark::DoNotOptimize(cols);
    }
    state.counters["found"] = double(found) / double(state.iterations());
}
BENCHMARK(OverlapSphere)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

/// What the engine adds around a step while nothing moves: reading every object's transform.
void SyncAsleep(benchmark::State& state) {
    Heap heap(int(state.range(0)));
    heap.SettleFully();
    for (auto _ : state) heap.world->SyncTransforms();
}
BENCHMARK(SyncAsleep)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);

/// The engine's step and bare Bullet's on the same heap, in turn step by step (the engine's
/// objects keep up: its next step finds them where it left them and writes the poses the bare
/// steps made), so that a busy machine slows both alike and both see the same heap at the same
/// stage of settling. Reported time: the engine's; counters: both and the ratio.
void EngineOverRaw(benchmark::State& state) {
    const int n = int(state.range(0));
    const bool asleep = state.range(1) != 0;
    std::unique_ptr<Heap> heap;
    int used = kSettleWindow;
    double engineSeconds = 0, rawSeconds = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        if (!heap || (!asleep && used >= kSettleWindow)) {
            heap.reset();
            heap = std::make_unique<Heap>(n);
            if (asleep) heap->SettleFully();
            else heap->StepEngine(kSettleStart);
            used = 0;
        }
        auto t0 = Clock::now();
        heap->world->Step(kStep);
        auto t1 = Clock::now();
        heap->world->bulletWorld().stepSimulation(btScalar(kStep), 0, btScalar(kStep));
        auto t2 = Clock::now();
        used += 2;
        double e = std::chrono::duration<double>(t1 - t0).count(), r = std::chrono::duration<double>(t2 - t1).count();
        engineSeconds += e;
        rawSeconds += r;
        state.SetIterationTime(e);
    }
    double iters = double(state.iterations());
    state.counters["items"] = n;
    state.counters["engine_ms"] = engineSeconds / iters * 1e3;
    state.counters["raw_ms"] = rawSeconds / iters * 1e3;
    state.counters["ratio"] = rawSeconds > 0 ? engineSeconds / rawSeconds : 0;
}
// Settling: each iteration is one step of each, so a window is half as many iterations.
BENCHMARK(EngineOverRaw)
        ->ArgsProduct({{100, 300, 1000}, {0}})
        ->ArgNames({"items", "asleep"})
        ->Iterations(kSettleSteps / 2)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
BENCHMARK(EngineOverRaw)
        ->ArgsProduct({{100, 300, 1000}, {1}})
        ->ArgNames({"items", "asleep"})
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);

/// How the settling step's cost grows from 300 to 1,000 items, the two heaps taking turns a
/// window at a time, so that a busy spell of the machine slows both alike. Reported time: the
/// 1,000-item step's; counters: both and the ratio.
void SettlingScaling(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const int sizes[2] = {300, 1000};
    double seconds[2] = {0, 0};
    int steps = 0;
    for (auto _ : state) {
        double window[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            Heap heap(sizes[k]);
            heap.StepEngine(kSettleStart);
            auto t0 = Clock::now();
            heap.StepEngine(kSettleWindow);
            window[k] = std::chrono::duration<double>(Clock::now() - t0).count();
            seconds[k] += window[k];
        }
        steps += kSettleWindow;
        state.SetIterationTime(window[1] / kSettleWindow);
    }
    state.counters["ms300"] = seconds[0] / steps * 1e3;
    state.counters["ms1000"] = seconds[1] / steps * 1e3;
    state.counters["ratio"] = seconds[0] > 0 ? seconds[1] / seconds[0] : 0;
}
BENCHMARK(SettlingScaling)->Iterations(2 * kSettleWindows)->UseManualTime()->Unit(benchmark::kMillisecond);

// The engine's own physics parts, each of which can be put back to Bullet's stock part, and
// every one of them at once ("all": stock Bullet throughout).
enum Part { kNarrowPhase, kHulls, kIslands, kAllParts };
const char* const kPartNames[] = {"narrow_phase", "hulls", "islands", "all"};

PhysicsParts WithStock(int part) {
    PhysicsParts p;
    if (part == kNarrowPhase || part == kAllParts) p.narrowPhase = false;
    if (part == kHulls || part == kAllParts) p.hulls = false;
    if (part == kIslands || part == kAllParts) p.islands = false;
    return p;
}

/// One of the engine's own parts against Bullet's stock part on the settling heap: two heaps, one
/// with all the engine's parts and one with that part put back, built alike and stepped in turns
/// step by step (the one that goes first alternating), so that a busy machine slows both alike.
/// Reported time: the engine's step; counters: both, stock over own (above 1: the own part is
/// faster), and the seconds a heap then takes from the drop until all of it sleeps, each way (the
/// mean of three drops, the items turned differently in each: one heap's time swings by seconds).
/// Arguments: the part (see kPartNames, which labels the row), the items.
void PartAgainstStock(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const int part = int(state.range(0)), n = int(state.range(1));
    const PhysicsParts stockParts = WithStock(part);
    // One engine (there is one at a time) with the two heaps in its two scenes, the active one
    // and the persistent one, each scene with its own world.
    struct Pair {
        std::unique_ptr<Engine> eng;
        std::unique_ptr<Heap> own, stock;
        Pair(int n, const PhysicsParts& stockParts) : eng(std::make_unique<Engine>()) {
            eng->scenes().Register("Bench", [](Scene&) {});
            eng->scenes().LoadSceneNow("Bench");
            own = std::make_unique<Heap>(*eng->scenes().active(), n, PhysicsParts{});
            stock = std::make_unique<Heap>(eng->scenes().persistent(), n, stockParts);
        }
    };
    std::unique_ptr<Pair> pair;
    int used = kSettleWindow;
    double ownSeconds = 0, stockSeconds = 0;
    long turn = 0;
    for (auto _ : state) {
        if (used >= kSettleWindow) {
            pair.reset();
            pair = std::make_unique<Pair>(n, stockParts);
            pair->own->StepEngine(kSettleStart);
            pair->stock->StepEngine(kSettleStart);
            used = 0;
        }
        double seconds[2] = {0, 0};
        Heap* heaps[2] = {pair->own.get(), pair->stock.get()};
        for (int k = 0; k < 2; ++k) {
            const int which = (k + int(turn & 1)) & 1;
            auto t0 = Clock::now();
            heaps[which]->world->Step(kStep);
            seconds[which] = std::chrono::duration<double>(Clock::now() - t0).count();
        }
        ++turn;
        ++used;
        ownSeconds += seconds[0];
        stockSeconds += seconds[1];
        state.SetIterationTime(seconds[0]);
    }
    pair.reset();
    constexpr int kDrops = 3;
    double ownSettle = 0, stockSettle = 0;
    for (int variant = 0; variant < kDrops; ++variant) {
        {
            Heap own(n, PhysicsParts{}, variant);
            ownSettle += own.SettleFully() * kStep / kDrops;
        }
        Heap stock(n, stockParts, variant);
        stockSettle += stock.SettleFully() * kStep / kDrops;
    }
    const double iters = double(state.iterations());
    state.SetLabel(kPartNames[part]);
    state.counters["items"] = n;
    state.counters["own_ms"] = ownSeconds / iters * 1e3;
    state.counters["stock_ms"] = stockSeconds / iters * 1e3;
    state.counters["stock_over_own"] = ownSeconds > 0 ? stockSeconds / ownSeconds : 0;
    state.counters["own_sleep_s"] = ownSettle;
    state.counters["stock_sleep_s"] = stockSettle;
}
BENCHMARK(PartAgainstStock)
        ->ArgsProduct({{kNarrowPhase, kHulls, kIslands, kAllParts}, {50, 100, 300}})
        ->ArgNames({"part", "items"})
        ->Iterations(kSettleSteps)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);

}  // namespace
