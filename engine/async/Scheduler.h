#pragma once
// Resumes suspended coroutines on the main thread: next frame, after a delay of unscaled time,
// when a condition holds, and continuations posted from other threads.
#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <vector>

namespace engine {

class PromiseBase;

/// The part of the scheduler other threads may hold on to: a queue of main-thread work.
/// Work posted after the scheduler closed is dropped.
class MainThreadQueue {
public:
    void Post(std::function<void()> fn);
    /// Runs everything posted so far (main thread).
    void Drain();
    void Close();

private:
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_items;
    std::vector<std::function<void()>> m_running;
    bool m_closed = false;
};

class Scheduler {
public:
    Scheduler();
    ~Scheduler();

    /// Called by awaitables (main thread). `promise` may be null for foreign coroutines.
    void ResumeNextFrame(std::coroutine_handle<> h, PromiseBase* promise);
    void ResumeAt(double unscaledTime, std::coroutine_handle<> h, PromiseBase* promise);
    void ResumeWhen(std::function<bool()> condition, std::coroutine_handle<> h, PromiseBase* promise);
    /// A coroutine parked elsewhere (a completion source); known here only so shutdown can free it.
    void Park(std::coroutine_handle<> h, PromiseBase* promise);
    void Unpark(std::coroutine_handle<> h);

    /// Thread-safe; the work runs on the main thread in the next RunFrame.
    void Post(std::function<void()> fn) { m_queue->Post(std::move(fn)); }
    std::shared_ptr<MainThreadQueue> queue() const { return m_queue; }

    /// Frame step: next-frame waiters, elapsed delays, met conditions, posted work.
    void RunFrame(double unscaledNow);
    /// Sets the time delays are measured against (the frame's unscaled time).
    void SetNow(double unscaledNow) { m_now = unscaledNow; }
    double now() const { return m_now; }

    /// Frees every suspended coroutine chain nobody owns; called when the engine shuts down.
    void Shutdown();
    bool isShutDown() const { return m_shutDown; }
    size_t WaitingCount() const;

    static Scheduler* Current();

private:
    struct Waiter {
        std::coroutine_handle<> handle;
        PromiseBase* promise;
    };
    struct Timed {
        double at;
        uint64_t seq;
        Waiter w;
        bool operator>(const Timed& o) const { return at != o.at ? at > o.at : seq > o.seq; }
    };
    struct Conditional {
        std::function<bool()> condition;
        Waiter w;
    };
    std::vector<Waiter> m_nextFrame, m_running;
    std::priority_queue<Timed, std::vector<Timed>, std::greater<Timed>> m_timed;
    std::vector<Conditional> m_conditional;
    std::vector<Waiter> m_parked;
    std::shared_ptr<MainThreadQueue> m_queue = std::make_shared<MainThreadQueue>();
    uint64_t m_seq = 0;
    double m_now = 0;
    bool m_shutDown = false;
};

}  // namespace engine
