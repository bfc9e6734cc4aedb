#pragma once
// The engine context: composes the clock, time, scenes (with their component lifecycle), scheduler,
// tweens and the systems' hooks into the frame loop. Created explicitly by the app and by each
// test; at most one lives at a time (Engine::Current()).
#include "engine/async/Scheduler.h"
#include "engine/core/Clock.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/tween/TweenManager.h"

#include <any>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace engine {

struct EngineConfig {
    std::shared_ptr<Clock> clock;  ///< null: a ManualClock
    double fixedDeltaTime = 0.02;
    int maxFixedStepsPerFrame = 5;  ///< bounded catch-up after a long frame
    bool headless = true;
};

class Engine {
public:
    explicit Engine(EngineConfig config = {});
    ~Engine();
    Engine(const Engine&) = delete;

    /// The live engine; asserts one exists.
    static Engine& Current();
    static Engine* TryCurrent();

    Clock& clock() const { return *m_clock; }
    /// The manual clock when the engine runs on one, else nullptr.
    ManualClock* manualClock() const { return dynamic_cast<ManualClock*>(m_clock.get()); }
    const Time& time() const { return m_time; }
    void SetTimeScale(double scale) { m_time.timeScale = scale < 0 ? 0 : scale; }
    SceneManager& scenes() { return m_scenes; }
    const SceneManager& scenes() const { return m_scenes; }
    Scheduler& scheduler() { return m_scheduler; }
    TweenManager& tweens() { return m_tweens; }
    bool headless() const { return m_config.headless; }

    /// One frame, in the documented order.
    void Frame();
    /// Advances the manual clock by seconds and runs one frame (tests and scripted runs).
    void Step(double seconds = 1.0 / 60.0);
    /// Steps `count` frames of `seconds` each.
    void StepFrames(int count, double seconds = 1.0 / 60.0);
    /// Steps frames of `frameSeconds` until `seconds` of clock time have passed.
    void StepSeconds(double seconds, double frameSeconds = 1.0 / 60.0);

    /// Pause / resume / quit notifications to every component (and the pause hooks).
    void SetPaused(bool paused);
    bool paused() const { return m_paused; }
    void NotifyQuit();

    using HookId = int;
    HookId AddInputHook(std::function<void()> fn);
    HookId AddFixedStepHook(std::function<void(double)> fn);
    HookId AddAfterFrameHook(std::function<void()> fn);
    HookId AddRenderHook(std::function<void()> fn);
    /// Called with true on pause, false on resume, and once more at quit with true.
    HookId AddPauseHook(std::function<void(bool paused, bool quitting)> fn);
    /// Runs once, after the first scene has loaded.
    HookId AddLaunchHook(std::function<void(Scene&)> fn);
    void RemoveHook(HookId id);

    /// Engine-wide services (store, resources, input, renderer, UI...) owned by the engine.
    template <class T>
    T& SetService(std::unique_ptr<T> service) {
        T& ref = *service;
        auto key = std::type_index(typeid(T));
        if (!m_services.count(key)) m_serviceOrder.push_back(key);
        m_services[key] = std::shared_ptr<void>(std::move(service));
        return ref;
    }
    template <class T>
    T* FindService() const {
        auto it = m_services.find(std::type_index(typeid(T)));
        return it == m_services.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    /// The loaded scenes' searches (SceneManager), for callers that hold the engine.
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const { return m_scenes.FindObjectOfType<T>(includeInactive); }
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const { return m_scenes.FindObjectsOfType<T>(includeInactive); }
    GameObject* FindWithTag(std::string_view tag) const { return m_scenes.FindWithTag(tag); }
    std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const { return m_scenes.FindGameObjectsWithTag(tag); }
    GameObject* Find(std::string_view name) const { return m_scenes.Find(name); }

    /// Destroys now (Lifecycle::DestroyImmediate).
    void DestroyImmediate(Object& o) { m_scenes.lifecycle().DestroyImmediate(o); }
    /// Runs the queued destroys now (Lifecycle::FlushDestroys).
    void FlushDestroys() { m_scenes.lifecycle().FlushDestroys(); }

private:
    struct Hook {
        HookId id;
        std::function<void()> plain;
        std::function<void(double)> fixed;
        std::function<void(bool, bool)> pause;
        std::function<void(Scene&)> launch;
    };
    HookId AddHook(std::vector<Hook>& list, Hook h);

    EngineConfig m_config;
    std::shared_ptr<Clock> m_clock;
    Time m_time;
    double m_lastNow = 0;
    double m_fixedAccumulator = 0;
    bool m_paused = false;
    bool m_quitNotified = false;
    bool m_launchDone = false;

    Scheduler m_scheduler;
    TweenManager m_tweens;
    std::vector<Hook> m_inputHooks, m_fixedHooks, m_afterFrameHooks, m_renderHooks, m_pauseHooks, m_launchHooks;
    HookId m_nextHook = 1;
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_services;
    std::vector<std::type_index> m_serviceOrder;
    SceneManager m_scenes;  // last: scenes are unloaded before the rest goes
};

}  // namespace engine
