// Frame loop, tweens and coroutine resumes.
#include "engine/app/Engine.h"
#include "engine/async/Awaitables.h"
#include "engine/core/Scene.h"

#include <benchmark/benchmark.h>

using namespace engine;

namespace {

class IdleComponent : public Component {
    ENGINE_COMPONENT(IdleComponent)
};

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
    w.eng.Step();
    for (auto _ : state) w.eng.Step();
}
BENCHMARK(BM_FrameLoop1000IdleObjects)->Unit(benchmark::kMicrosecond);

void BM_TweenUpdate10000(benchmark::State& state) {
    World w;
    std::vector<GameObject*> objects;
    for (int i = 0; i < 10000; ++i) objects.push_back(w.scene->CreateGameObject("T"));
    auto restart = [&] {
        for (auto* o : objects) w.eng.tweens().Move(*o, Vec3(1000, 0, 0), 1e9f);
    };
    restart();
    for (auto _ : state) w.eng.tweens().Update(0.016f, 0.016f);
    state.SetItemsProcessed(state.iterations() * 10000);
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
    bool stop = false;
    std::vector<Task<>> tasks;
    for (int i = 0; i < kTasks; ++i) tasks.push_back(FrameLoop(stop));
    Scheduler& s = w.eng.scheduler();
    for (auto _ : state) s.RunFrame(0);
    state.counters["ns_per_resume"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kTasks, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    stop = true;
    s.RunFrame(0);
}
BENCHMARK(BM_CoroutineResume)->Unit(benchmark::kMicrosecond);

}  // namespace
