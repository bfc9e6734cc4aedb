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
    m_lastNow = m_clock->Now();
    m_scheduler.SetNow(0);
    if (g_engine) Log::Error("a second engine::Engine was created while one is alive; the newest becomes current");
    g_engine = this;
    Trace::SetStamp([this] { return std::pair<double, long long>(m_time.unscaledTime, m_time.frameCount); });
    m_scenes.AddSceneLoadedListener([this](Scene& s) {
        if (m_launchDone) return;
        m_launchDone = true;
        auto hooks = m_launchHooks;
        for (auto& h : hooks) h.launch(s);
    });
    m_updates.reserve(256);
    m_lateUpdates.reserve(64);
    m_pendingStart.reserve(256);
    m_pendingStartSwap.reserve(256);
}

Engine::~Engine() {
    m_scenes.UnloadAll();
    m_scheduler.Shutdown();
    m_tweens.KillAll();
    for (auto it = m_serviceOrder.rbegin(); it != m_serviceOrder.rend(); ++it) m_services.erase(*it);
    Trace::SetStamp(nullptr);
    if (g_engine == this) g_engine = nullptr;
}

Engine::HookId Engine::AddHook(std::vector<Hook>& list, Hook h) {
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

void Engine::LogComponentFailure(Component& c, const char* what, const char* message) {
    std::string objectName = c.m_gameObject ? c.m_gameObject->name : std::string("?");
    Log::Exception(std::string(c.TypeName()) + "." + what + " on '" + objectName + "': " + message);
}

void Engine::RegisterComponent(Component& c) {
    if (c.OverridesUpdate() && c.m_updateIndex < 0) {
        c.m_updateIndex = static_cast<int>(m_updates.size());
        m_updates.push_back(&c);
    }
    if (c.OverridesLateUpdate() && c.m_lateUpdateIndex < 0) {
        c.m_lateUpdateIndex = static_cast<int>(m_lateUpdates.size());
        m_lateUpdates.push_back(&c);
    }
}

void Engine::UnregisterComponent(Component& c) {
    if (c.m_updateIndex >= 0) m_updates[static_cast<size_t>(c.m_updateIndex)] = nullptr;
    if (c.m_lateUpdateIndex >= 0) m_lateUpdates[static_cast<size_t>(c.m_lateUpdateIndex)] = nullptr;
    c.m_updateIndex = c.m_lateUpdateIndex = -1;
}

void Engine::QueueStart(Component& c) { m_pendingStart.push_back(c.Handle()); }

void Engine::QueueDestroy(Object& o) {
    if (auto* g = dynamic_cast<GameObject*>(&o)) {
        if (g->m_destroyRequested) return;
        g->m_destroyRequested = true;
    }
    m_destroyQueue.push_back(o.Handle());
}

namespace {
void CallOnDestroy(GameObject& g, Engine& e) {
    for (size_t i = 0; i < g.childCount(); ++i) CallOnDestroy(*g.GetChild(i), e);
    for (auto& c : g.components()) {
        if (c->IsAwoken()) Engine::Guard(*c, "OnDestroy", [&] { c->OnDestroy(); });
        e.UnregisterComponent(*c);
    }
}
}  // namespace

void Engine::DestroyImmediate(Object& o) {
    if (auto* g = dynamic_cast<GameObject*>(&o)) {
        if (g->activeInHierarchy()) g->PropagateActivation(false);
        CallOnDestroy(*g, *this);
        std::unique_ptr<GameObject> owned = g->DetachChild(g);
        owned.reset();
        return;
    }
    if (auto* c = dynamic_cast<Component*>(&o)) {
        GameObject& g = c->gameObject();
        if (c->m_onEnabledCalled) {
            c->m_onEnabledCalled = false;
            Guard(*c, "OnDisable", [&] { c->OnDisable(); });
        }
        if (c->m_awoken) Guard(*c, "OnDestroy", [&] { c->OnDestroy(); });
        UnregisterComponent(*c);
        auto& list = g.m_components;
        auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == c; });
        if (it != list.end()) list.erase(it);
    }
}

void Engine::FlushDestroys() {
    while (!m_destroyQueue.empty()) {
        std::vector<ObjectHandle> batch;
        batch.swap(m_destroyQueue);
        for (ObjectHandle h : batch)
            if (Object* o = ObjectRegistry::Resolve(h)) DestroyImmediate(*o);
    }
}

void Engine::RunStarts() {
    // Start may add components (and so more starts): run until none are new.
    for (int round = 0; round < 8 && !m_pendingStart.empty(); ++round) {
        m_pendingStartSwap.swap(m_pendingStart);
        for (ObjectHandle h : m_pendingStartSwap) {
            auto* c = dynamic_cast<Component*>(ObjectRegistry::Resolve(h));
            if (!c || c->m_started) continue;
            if (!c->isActiveAndEnabled()) continue;  // queued again when it is enabled
            c->m_started = true;
            Guard(*c, "Start", [&] { c->Start(); });
        }
        m_pendingStartSwap.clear();
    }
}

template <class Vec, class Call, class Index>
void RunComponentList(Vec& list, Call call, Index index) {
    size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        if (c && c->m_started && c->m_enabled && c->gameObject().activeInHierarchy()) call(*c);
    }
    // Compact the slots emptied by destroyed components.
    size_t w = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i]) continue;
        index(*list[i]) = static_cast<int>(w);
        list[w++] = list[i];
    }
    list.resize(w);
}

void Engine::Frame() {
    double now = m_clock->Now();
    double udt = std::max(0.0, now - m_lastNow);
    m_lastNow = now;
    m_time.unscaledDeltaTime = udt;
    m_time.unscaledTime += udt;
    double dt = std::min(udt, m_time.maximumDeltaTime) * m_time.timeScale;
    m_time.deltaTime = dt;
    m_time.time += dt;
    ++m_time.frameCount;
    m_scheduler.SetNow(m_time.unscaledTime);

    for (auto& h : m_inputHooks) h.plain();

    m_fixedAccumulator += dt;
    int steps = 0;
    while (m_fixedAccumulator + 1e-9 >= m_time.fixedDeltaTime && steps < m_config.maxFixedStepsPerFrame) {
        for (auto& h : m_fixedHooks) h.fixed(m_time.fixedDeltaTime);
        m_fixedAccumulator -= m_time.fixedDeltaTime;
        ++steps;
    }
    if (steps == m_config.maxFixedStepsPerFrame && m_fixedAccumulator >= m_time.fixedDeltaTime)
        m_fixedAccumulator = 0;  // too far behind: drop the backlog instead of spiralling
    if (m_fixedAccumulator < 0) m_fixedAccumulator = 0;

    RunStarts();
    RunComponentList(m_updates, [](Component& c) { Guard(c, "Update", [&] { c.Update(); }); },
            [](Component& c) -> int& { return c.m_updateIndex; });

    m_scheduler.RunFrame(m_time.unscaledTime);

    m_tweens.Update(static_cast<float>(dt), static_cast<float>(udt));

    RunComponentList(m_lateUpdates, [](Component& c) { Guard(c, "LateUpdate", [&] { c.LateUpdate(); }); },
            [](Component& c) -> int& { return c.m_lateUpdateIndex; });
    for (size_t i = 0; i < m_afterFrameHooks.size(); ++i) m_afterFrameHooks[i].plain();

    for (auto& h : m_renderHooks) h.plain();

    FlushDestroys();
    m_scenes.ApplyPendingLoad();
}

void Engine::Step(double seconds) {
    if (ManualClock* mc = manualClock()) mc->Advance(seconds);
    Frame();
}

void Engine::StepFrames(int count, double seconds) {
    for (int i = 0; i < count; ++i) Step(seconds);
}

void Engine::StepSeconds(double seconds, double frameSeconds) {
    int frames = static_cast<int>(std::ceil(seconds / frameSeconds - 1e-9));
    StepFrames(frames, frameSeconds);
}

void Engine::ForEachComponent(const std::function<void(Component&)>& fn) {
    std::vector<ObjectHandle> all;
    std::function<void(GameObject&)> collect = [&](GameObject& g) {
        for (auto& c : g.components()) all.push_back(c->Handle());
        for (size_t i = 0; i < g.childCount(); ++i) collect(*g.GetChild(i));
    };
    m_scenes.ForEachLoadedScene([&](Scene& s) {
        for (auto& r : s.roots()) collect(*r);
    });
    for (ObjectHandle h : all)
        if (auto* c = dynamic_cast<Component*>(ObjectRegistry::Resolve(h))) fn(*c);
}

void Engine::SetPaused(bool paused) {
    if (m_paused == paused) return;
    m_paused = paused;
    Trace::Emit(paused ? "app_paused" : "app_resumed");
    ForEachComponent([&](Component& c) {
        if (c.isActiveAndEnabled()) Guard(c, "OnApplicationPause", [&] { c.OnApplicationPause(paused); });
    });
    auto hooks = m_pauseHooks;
    for (auto& h : hooks) h.pause(paused, false);
}

void Engine::NotifyQuit() {
    if (m_quitNotified) return;
    m_quitNotified = true;
    Trace::Emit("app_quit");
    ForEachComponent([&](Component& c) {
        if (c.isActiveAndEnabled()) Guard(c, "OnApplicationQuit", [&] { c.OnApplicationQuit(); });
    });
    auto hooks = m_pauseHooks;
    for (auto& h : hooks) h.pause(true, true);
}

GameObject* Engine::FindWithTag(std::string_view tag) const {
    auto all = FindGameObjectsWithTag(tag);
    return all.empty() ? nullptr : all.front();
}

std::vector<GameObject*> Engine::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    std::function<void(GameObject&)> walk = [&](GameObject& g) {
        if (!g.activeSelf()) return;
        if (g.tag == tag) out.push_back(&g);
        for (size_t i = 0; i < g.childCount(); ++i) walk(*g.GetChild(i));
    };
    m_scenes.ForEachLoadedScene([&](Scene& s) {
        for (auto& r : s.roots()) walk(*r);
    });
    return out;
}

GameObject* Engine::Find(std::string_view name) const {
    GameObject* found = nullptr;
    std::function<void(GameObject&)> walk = [&](GameObject& g) {
        if (found || !g.activeSelf()) return;
        if (g.name == name) {
            found = &g;
            return;
        }
        for (size_t i = 0; i < g.childCount(); ++i) walk(*g.GetChild(i));
    };
    m_scenes.ForEachLoadedScene([&](Scene& s) {
        for (auto& r : s.roots()) walk(*r);
    });
    return found;
}

}  // namespace engine
