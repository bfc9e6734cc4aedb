// Frame loop, tweens and coroutine resumes (next frame, delay, condition), with the heap
// allocations per resume counted by this program's own global operator new.
#include "engine/app/Engine.h"
#include "engine/async/Awaitables.h"
#include "engine/core/Scene.h"

#include <benchmark/benchmark.h>

#include "AllocationCount.h"

using namespace engine;

namespace {

class IdleComponent : public Component {
    ENGINE_COMPONENT(IdleComponent)
};

// An engine with one empty scene, made new for each benchmark run so that no objects, tweens or
// waiting coroutines carry over. The scene pointer is borrowed from the engine's scene list, and
// the loader adds nothing, so the benchmark alone decides what the scene holds.
struct World {
    Engine eng;
    Scene* scene;
    World() {
        eng.scenes().Register("Bench", [](Scene&) {});
        eng.scenes().LoadSceneNow("Bench");
        scene = eng.scenes().active();
    }
};

void BM_FrameLoop1000IdleObjects(benchmark::State& state) {
    World w;
    for (int i = 0; i < 1000; ++i) w.scene->CreateGameObject("Idle")->AddComponent<IdleComponent>();
    // One step outside the timed loop, so that work done only in a new object's first frame stays
    // out of the figure.
    w.eng.Step();
    for (auto _ : state) w.eng.Step();
}
BENCHMARK(BM_FrameLoop1000IdleObjects)->Unit(benchmark::kMicrosecond);

void BM_TweenUpdate10000(benchmark::State& state) {
    World w;
    std::vector<GameObject*> objects;
    for (int i = 0; i < 10000; ++i) objects.push_back(w.scene->CreateGameObject("T"));
    auto restart = [&] {
        // A duration of 1e9 against steps of 0.016 needs some 6e10 updates to run out, so all
        // 10,000 tweens stay active for the whole measurement.
        for (auto* o : objects) w.eng.tweens().Move(*o, Vec3(1000, 0, 0), 1e9f);
    };
    restart();
    for (auto _ : state) w.eng.tweens().Update(0.016f, 0.016f);
    state.SetItemsProcessed(state.iterations() * 10000);
    // A rate inverted is seconds per item: 1,000 iterations are 1e7 tweens, and if they take 0.05
    // s the counter is 5e-9, printed as 5n.
    state.counters["ns_per_tween"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 10000, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TweenUpdate10000)->Unit(benchmark::kMicrosecond);

Task<> FrameLoop(bool& stop) {
    while (!stop) co_await NextFrame();
}

void BM_CoroutineResume(benchmark::State& state) {
    World w;
    constexpr int kTasks = 1000;
    // Each coroutine keeps a reference to this flag, so it is declared before the tasks and
    // outlives them.
    bool stop = false;
    std::vector<Task<>> tasks;
    for (int i = 0; i < kTasks; ++i) tasks.push_back(FrameLoop(stop));
    Scheduler& s = w.eng.scheduler();
    for (auto _ : state) s.RunFrame(0);
    state.counters["ns_per_resume"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kTasks, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The flag is read only when a coroutine resumes, so one more frame is run to let the loops
    // end.
    stop = true;
    s.RunFrame(0);
}
BENCHMARK(BM_CoroutineResume)->Unit(benchmark::kMicrosecond);

// The delay is in milliseconds and the scheduler's clock in seconds: 1000 / 60 ms is the 1 / 60 s
// that the benchmark adds per frame.
Task<> DelayLoop(bool& stop) {
    while (!stop) co_await Delay(1000.0 / 60);
}

// 1,000 coroutines each waiting one frame's time; every frame step resumes all of them and each
// waits again.
void BM_DelayResume(benchmark::State& state) {
    World w;
    constexpr int kTasks = 1000;
    bool stop = false;
    std::vector<Task<>> tasks;
    Scheduler& s = w.eng.scheduler();
    double now = 0;
    for (int i = 0; i < kTasks; ++i) tasks.push_back(DelayLoop(stop));
    for (int i = 0; i < 3; ++i) s.RunFrame(now += 1.0 / 60);  // the queue reaches its size
    // Read after the warm-up, so creating the coroutines and growing the queue are not counted as
    // allocations of a resume.
    uint64_t allocs = BenchAllocations();
    for (auto _ : state) {
        now += 1.0 / 60;
        s.SetNow(now);
        s.RunFrame(now);
    }
    double resumes = static_cast<double>(state.iterations()) * kTasks;
    state.counters["ns_per_resume"] = benchmark::Counter(resumes, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_resume"] = static_cast<double>(BenchAllocations() - allocs) / resumes;
    stop = true;
    // A whole second ahead, well past the 16.7 ms delays, so that every loop wakes and sees the
    // flag.
    s.RunFrame(now + 1);
}
BENCHMARK(BM_DelayResume)->Unit(benchmark::kMicrosecond);

Task<> WaitUntilLoop(bool& stop, const int& frame) {
    while (!stop) {
        // The condition keeps its own copy of the old number but reads the counter by reference:
        // with 3 seen, it holds once the counter is 4, and the next wait starts from 4.
        int seen = frame;
        co_await WaitUntil([&frame, seen] { return frame != seen; });
    }
}

// 1,000 coroutines each waiting for the frame counter to move on; every frame step meets all
// their conditions and each waits again.
void BM_WaitUntilResume(benchmark::State& state) {
    World w;
    constexpr int kTasks = 1000;
    bool stop = false;
    int frame = 0;
    std::vector<Task<>> tasks;
    Scheduler& s = w.eng.scheduler();
    for (int i = 0; i < kTasks; ++i) tasks.push_back(WaitUntilLoop(stop, frame));
    for (int i = 0; i < 3; ++i) {
        ++frame;
        s.RunFrame(0);
    }
    uint64_t allocs = BenchAllocations();
    for (auto _ : state) {
        ++frame;
        s.RunFrame(0);
    }
    double resumes = static_cast<double>(state.iterations()) * kTasks;
    state.counters["ns_per_resume"] = benchmark::Counter(resumes, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_resume"] = static_cast<double>(BenchAllocations() - allocs) / resumes;
    stop = true;
    // Without this step the conditions would stay false and the loops would never get to read the
    // flag.
    ++frame;
    s.RunFrame(0);
}
BENCHMARK(BM_WaitUntilResume)->Unit(benchmark::kMicrosecond);

}  // namespace
