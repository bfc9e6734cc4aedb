/*
 * Drives the frame loop: Frame reads the clock, updates m_time once at the top, then runs input
 * hooks, fixed steps, component updates, the scheduler, tweens, late updates and render hooks,
 * leaving destroys and scene loads for the end. Step and its variants advance a manual clock first
 * and then go through the same Frame. The constructor publishes the engine through a file-wide
 * pointer, which the destructor clears after taking the parts down in order.
 */
#include "engine/app/Engine.h"

#include "engine/log/Log.h"
#include "engine/log/Trace.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace engine {

namespace {
Engine* g_engine = nullptr;
}

Engine& Engine::Current() {
    assert(g_engine && "no engine: create an engine::Engine first");
    return *g_engine;
}
Engine* Engine::TryCurrent() { return g_engine; }

Engine::Engine(EngineConfig config)
    : m_config(std::move(config)), m_scenes(*this) {
    m_clock = m_config.clock ? m_config.clock : std::make_shared<ManualClock>();
    m_time.fixedDeltaTime = m_config.fixedDeltaTime;
    // Makes the first frame's delta count from construction, not from the clock's zero.
    m_lastNow = m_clock->Now();
    m_scheduler.SetNow(0);
    if (g_engine) Log::Error("a second engine::Engine was created while one is alive; the newest becomes current");
    g_engine = this;
    Trace::SetStamp([this] { return std::pair<double, long long>(m_time.unscaledTime, m_time.frameCount); });
    m_scenes.AddSceneLoadedListener([this](Scene& s) {
        // The flag is set before the hooks run, so a scene loaded by a hook can't launch a second
        // time. The copied list lets a hook add or remove hooks during the loop.
        if (m_launchDone) return;
        m_launchDone = true;
        auto hooks = m_launchHooks;
        for (auto& h : hooks) h.launch(s);
    });
}

Engine::~Engine() {
    // Scenes go first, while the scheduler, tweens and services their components may use still
    // exist.
    m_scenes.UnloadAll();
    m_scheduler.Shutdown();
    m_tweens.KillAll();
    // Newest key first, so a service goes before those installed ahead of it. A replaced service
    // keeps its first place in the order.
    for (auto it = m_serviceOrder.rbegin(); it != m_serviceOrder.rend(); ++it) m_services.erase(*it);
    // The stamp captures this engine, so it must not outlive it.
    Trace::SetStamp(nullptr);
    if (g_engine == this) g_engine = nullptr;
}

Engine::HookId Engine::AddHook(std::vector<Hook>& list, Hook h) {
    // One counter numbers the hooks of all lists, which lets RemoveHook find a hook by id alone.
    h.id = m_nextHook++;
    list.push_back(std::move(h));
    return list.back().id;
}
Engine::HookId Engine::AddInputHook(std::function<void()> fn) { return AddHook(m_inputHooks, {0, std::move(fn), {}, {}, {}}); }
Engine::HookId Engine::AddFixedStepHook(std::function<void(double)> fn) { return AddHook(m_fixedHooks, {0, {}, std::move(fn), {}, {}}); }
Engine::HookId Engine::AddAfterFrameHook(std::function<void()> fn) { return AddHook(m_afterFrameHooks, {0, std::move(fn), {}, {}, {}}); }
Engine::HookId Engine::AddRenderHook(std::function<void()> fn) { return AddHook(m_renderHooks, {0, std::move(fn), {}, {}, {}}); }
Engine::HookId Engine::AddPauseHook(std::function<void(bool, bool)> fn) { return AddHook(m_pauseHooks, {0, {}, {}, std::move(fn), {}}); }
Engine::HookId Engine::AddLaunchHook(std::function<void(Scene&)> fn) { return AddHook(m_launchHooks, {0, {}, {}, {}, std::move(fn)}); }

void Engine::RemoveHook(HookId id) {
    for (auto* list : {&m_inputHooks, &m_fixedHooks, &m_afterFrameHooks, &m_renderHooks, &m_pauseHooks, &m_launchHooks})
        std::erase_if(*list, [id](const Hook& h) { return h.id == id; });
}

void Engine::Frame() {
    double now = m_clock->Now();
    // A clock that steps backwards gives a zero delta, never a negative one.
    double udt = std::max(0.0, now - m_lastNow);
    m_lastNow = now;
    m_time.unscaledDeltaTime = udt;
    m_time.unscaledTime += udt;
    // Capped first, then scaled: with a cap of 0.1 and a scale of 2, a gap of 0.5 s gives dt 0.2,
    // while unscaled time still grows by 0.5.
    double dt = std::min(udt, m_time.maximumDeltaTime) * m_time.timeScale;
    m_time.deltaTime = dt;
    m_time.time += dt;
    ++m_time.frameCount;
    // Set before any hook or update runs, so delays awaited in them count from this frame's time.
    m_scheduler.SetNow(m_time.unscaledTime);

    for (auto& h : m_inputHooks) h.plain();

    m_fixedAccumulator += dt;
    int steps = 0;
    // With steps of 0.02, an accumulator of 0.05 runs two steps and carries 0.01 over. The
    // tolerance lets a sum that rounding left just short still count as a full step.
    while (m_fixedAccumulator + 1e-9 >= m_time.fixedDeltaTime && steps < m_config.maxFixedStepsPerFrame) {
        for (auto& h : m_fixedHooks) h.fixed(m_time.fixedDeltaTime);
        m_fixedAccumulator -= m_time.fixedDeltaTime;
        ++steps;
    }
    if (steps == m_config.maxFixedStepsPerFrame && m_fixedAccumulator >= m_time.fixedDeltaTime)
        m_fixedAccumulator = 0;  // too far behind: drop the backlog instead of spiralling
    // The tolerance can leave a tiny negative remainder.
    if (m_fixedAccumulator < 0) m_fixedAccumulator = 0;

    Lifecycle& life = m_scenes.lifecycle();
    life.RunStarts();
    life.RunUpdates();

    m_scheduler.RunFrame(m_time.unscaledTime);

    m_tweens.Update(static_cast<float>(dt), static_cast<float>(udt));

    life.RunLateUpdates();
    for (size_t i = 0; i < m_afterFrameHooks.size(); ++i) m_afterFrameHooks[i].plain();

    for (auto& h : m_renderHooks) h.plain();

    // Last in the frame, so the stages above still find objects queued for destruction and the
    // current scene.
    life.FlushDestroys();
    m_scenes.ApplyPendingLoad();
}

void Engine::Step(double seconds) {
    // With another kind of clock nothing is advanced, and Frame uses the time that really passed.
    if (ManualClock* mc = manualClock()) mc->Advance(seconds);
    Frame();
}

void Engine::StepFrames(int count, double seconds) {
    for (int i = 0; i < count; ++i) Step(seconds);
}

void Engine::StepSeconds(double seconds, double frameSeconds) {
    // Rounds up: 0.05 s in frames of 0.02 takes 3 frames. The small subtraction stops a quotient
    // such as 60.0000000001 from costing an extra frame.
    int frames = static_cast<int>(std::ceil(seconds / frameSeconds - 1e-9));
    StepFrames(frames, frameSeconds);
}

void Engine::SetPaused(bool paused) {
    if (m_paused == paused) return;
    m_paused = paused;
    Trace::Emit(paused ? "app_paused" : "app_resumed");
    m_scenes.ForEachComponent([&](Component& c) {
        if (c.isActiveAndEnabled()) Lifecycle::Guard(c, "OnApplicationPause", [&] { c.OnApplicationPause(paused); });
    });
    auto hooks = m_pauseHooks;
    for (auto& h : hooks) h.pause(paused, false);
}

void Engine::NotifyQuit() {
    if (m_quitNotified) return;
    m_quitNotified = true;
    Trace::Emit("app_quit");
    m_scenes.ForEachComponent([&](Component& c) {
        if (c.isActiveAndEnabled()) Lifecycle::Guard(c, "OnApplicationQuit", [&] { c.OnApplicationQuit(); });
    });
    auto hooks = m_pauseHooks;
    // Passes true for paused as well, so hooks that save on pause also run at quit, even if the
    // engine was already paused.
    for (auto& h : hooks) h.pause(true, true);
}

}  // namespace engine
