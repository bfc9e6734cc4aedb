/*
 * Copies of a source and its awaiters share one heap state, so a result set through one copy
 * reaches coroutines waiting through another. An awaiting coroutine either finds the state done
 * and goes on at once, or joins the waiter list. The first completion stores the value or error,
 * takes the whole list and posts one resume per waiter to the queue that waiter recorded.
 */
#pragma once
// One-shot completion: set from any thread; whoever awaits it resumes on the main thread.
#include "engine/async/Awaitables.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace engine {

template <class T = void>
class TaskCompletionSource {
    // std::optional cannot hold void, so a void source stores this instead.
    struct Empty {};
    using Stored = std::conditional_t<std::is_void_v<T>, Empty, T>;
    struct State {
        std::mutex mutex;
        bool done = false;
        std::optional<Stored> value;
        std::exception_ptr error;
        struct Waiting {
            std::coroutine_handle<> h;
            std::shared_ptr<MainThreadQueue> queue;
            Scheduler* scheduler;
        };
        std::vector<Waiting> waiters;
    };

public:
    TaskCompletionSource() : m_state(std::make_shared<State>()) {}

    /// Completes once; later calls return false and change nothing. Thread-safe.
    template <class U = T>
        requires(!std::is_void_v<U>)
    bool TrySetResult(U value) {
        return Complete([&](State& s) { s.value.emplace(std::move(value)); });
    }
    bool TrySetResult()
        requires std::is_void_v<T>
    {
        return Complete([](State& s) { s.value.emplace(); });
    }
    bool TrySetException(std::exception_ptr e) {
        return Complete([&](State& s) { s.error = e; });
    }
    bool IsCompleted() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->done;
    }

    struct Awaiter {
        std::shared_ptr<State> s;
        bool await_ready() {
            std::lock_guard lock(s->mutex);
            return s->done;
        }
        template <class P>
        bool await_suspend(std::coroutine_handle<P> h) {
            Scheduler& sched = detail::RequireScheduler();
            std::lock_guard lock(s->mutex);
            // Checked again because another thread may complete between await_ready and this lock.
            // Without it the waiter would join a list that has already been emptied and would not
            // be resumed. Returning false continues the coroutine without suspending.
            if (s->done) return false;
            s->waiters.push_back({h, sched.queue(), &sched});
            sched.Park(h, detail::PromiseOf(h));
            return true;
        }
        // The value is copied out, so several coroutines can await the same source.
        T await_resume() {
            std::lock_guard lock(s->mutex);
            if (s->error) std::rethrow_exception(s->error);
            if constexpr (!std::is_void_v<T>) return *s->value;
        }
    };
    /// Waits for the completion; rethrows a set exception.
    Awaiter operator co_await() const { return Awaiter{m_state}; }
    /// A task that completes with this source (handy where a Task is expected).
    Task<T> AsTask() const {
        if constexpr (std::is_void_v<T>) co_await *this;
        else co_return co_await *this;
    }

private:
    template <class F>
    bool Complete(F&& fill) {
        std::vector<typename State::Waiting> waiters;
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->done) return false;
            fill(*m_state);
            m_state->done = true;
            waiters.swap(m_state->waiters);
        }
        // Posted after the mutex is released, because a resumed waiter locks it again in
        // await_resume.
        for (auto& w : waiters) {
            auto h = w.h;
            Scheduler* sched = w.scheduler;
            w.queue->Post([h, sched] {
                // Must come before resume(), which may run the coroutine to its end and free the
                // frame behind h.
                sched->Unpark(h);
                h.resume();
            });
        }
        return true;
    }
    std::shared_ptr<State> m_state;
};

}  // namespace engine
