#pragma once
// Resumes suspended coroutines on the main thread: next frame, after a delay of unscaled time,
// when a condition holds, and continuations posted from other threads.
#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>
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
    /// The same with the condition as check(context); the context must live until the resume
    /// (WaitUntil keeps it in the waiting coroutine's frame).
    void ResumeWhen(bool (*check)(void*), void* context, std::coroutine_handle<> h, PromiseBase* promise);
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
        bool operator<(const Timed& o) const { return at != o.at ? at < o.at : seq < o.seq; }
    };
    /// Moves the delays added since the last call into m_timed, keeping it sorted.
    void MergeNewTimed();
    struct Conditional {
        bool (*check)(void*);           // with context; or, when null, the owned condition
        void* context;
        std::function<bool()> condition;
        Waiter w;
    };
    std::vector<Waiter> m_nextFrame, m_running, m_ready;
    // Delays, resumed in (time, arrival) order: m_timed is sorted, its first m_timedDone already
    // resumed; new ones wait in m_timedNew (mostly arriving in order) until the next merge. Two
    // sorted runs and a merge cost less per resume than a heap, and the vectors keep their storage.
    std::vector<Timed> m_timed, m_timedNew, m_timedMerged;
    size_t m_timedDone = 0;
    double m_timedNewEarliest = 0;
    std::vector<Conditional> m_conditional;
    std::vector<Waiter> m_parked;
    std::shared_ptr<MainThreadQueue> m_queue = std::make_shared<MainThreadQueue>();
    uint64_t m_seq = 0;
    double m_now = 0;
    bool m_shutDown = false;
};

}  // namespace engine
