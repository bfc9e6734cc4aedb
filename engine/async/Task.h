#pragma once
// Eager coroutine task: runs synchronously up to its first suspension, can be awaited, and when
// nobody awaits it, logs its failure and ends quietly.
#include "engine/async/Scheduler.h"
#include "engine/log/Log.h"

#include <cassert>
#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

namespace engine {

/// Shared part of every task promise: chain links used for continuation and shutdown.
class PromiseBase {
public:
    std::coroutine_handle<> self;
    std::coroutine_handle<> continuation;
    PromiseBase* parent = nullptr;  ///< promise of the coroutine awaiting this one
    std::exception_ptr exception;
    bool detached = false;          ///< the Task object is gone; the frame frees itself
    bool observed = false;          ///< the result or failure was read

    PromiseBase* Root() {
        PromiseBase* p = this;
        while (p->parent) p = p->parent;
        return p;
    }
};

void LogUnobservedFailure(const std::exception_ptr& e);

template <class T>
class Task;

namespace detail {

struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
        PromiseBase& p = h.promise();
        if (p.continuation) return p.continuation;
        if (p.detached) {
            if (p.exception && !p.observed) LogUnobservedFailure(p.exception);
            h.destroy();
        }
        return std::noop_coroutine();
    }
    void await_resume() const noexcept {}
};

template <class T>
struct PromiseStorage : PromiseBase {
    std::optional<T> value;
    template <class U>
    void return_value(U&& v) { value.emplace(std::forward<U>(v)); }
    T Take() { return std::move(*value); }
};
template <>
struct PromiseStorage<void> : PromiseBase {
    void return_void() {}
    void Take() {}
};

}  // namespace detail

template <class T = void>
class [[nodiscard]] Task {
public:
    struct promise_type : detail::PromiseStorage<T> {
        Task get_return_object() {
            auto h = std::coroutine_handle<promise_type>::from_promise(*this);
            this->self = h;
            return Task(h);
        }
        std::suspend_never initial_suspend() noexcept { return {}; }
        detail::FinalAwaiter final_suspend() noexcept { return {}; }
        void unhandled_exception() { this->exception = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    Task(Task&& o) noexcept : m_h(std::exchange(o.m_h, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            Release();
            m_h = std::exchange(o.m_h, {});
        }
        return *this;
    }
    ~Task() { Release(); }

    bool IsValid() const { return bool(m_h); }
    bool IsCompleted() const { return !m_h || m_h.done(); }
    bool IsFaulted() const { return m_h && m_h.done() && m_h.promise().exception; }
    /// The failure of a completed task (marks it observed), or null.
    std::exception_ptr Exception() const {
        if (!m_h || !m_h.done()) return nullptr;
        m_h.promise().observed = true;
        return m_h.promise().exception;
    }
    /// Result of a completed task; rethrows its failure. Only valid once IsCompleted() on a
    /// task that holds a coroutine (asserted in debug builds).
    decltype(auto) Result() {
        assert(m_h && "Task::Result() on an empty task: it was moved from or never started");
        assert(m_h.done() && "Task::Result() before the task completed: await it, or check IsCompleted() first");
        auto& p = m_h.promise();
        p.observed = true;
        if (p.exception) std::rethrow_exception(p.exception);
        if constexpr (!std::is_void_v<T>) return (*p.value);
    }

    auto operator co_await() && noexcept { return Awaiter{m_h}; }
    auto operator co_await() & noexcept { return Awaiter{m_h}; }

private:
    struct Awaiter {
        Handle h;
        bool await_ready() const noexcept { return !h || h.done(); }
        template <class P>
        void await_suspend(std::coroutine_handle<P> awaiting) noexcept {
            h.promise().continuation = awaiting;
            if constexpr (std::is_base_of_v<PromiseBase, P>) h.promise().parent = &awaiting.promise();
        }
        T await_resume() {
            auto& p = h.promise();
            p.observed = true;
            p.continuation = {};
            p.parent = nullptr;
            if (p.exception) std::rethrow_exception(p.exception);
            return p.Take();
        }
    };

    explicit Task(Handle h) : m_h(h) {}
    void Release() {
        if (!m_h) return;
        auto& p = m_h.promise();
        if (m_h.done()) {
            if (p.exception && !p.observed) LogUnobservedFailure(p.exception);
            m_h.destroy();
        } else if (p.continuation) {
            // Only the awaiting frame holds an awaited task, so that frame is being destroyed.
            m_h.destroy();
        } else {
            Scheduler* s = Scheduler::Current();
            if (!s || s->isShutDown()) m_h.destroy();
            else p.detached = true;
        }
        m_h = {};
    }
    Handle m_h;
};

/// Starts-and-forgets: the task goes on by itself; a failure is logged when it ends.
template <class T>
void Detach(Task<T>&& task) {
    Task<T> dropped = std::move(task);
}

}  // namespace engine
