#pragma once
// What a coroutine can wait for: the next frame, a delay of unscaled (wall-clock) time, a
// condition. Each resumes on the main thread from the scheduler's frame step.
#include "engine/async/Task.h"

#include <functional>

namespace engine {

namespace detail {
template <class P>
PromiseBase* PromiseOf(std::coroutine_handle<P> h) {
    if constexpr (std::is_base_of_v<PromiseBase, P>) return &h.promise();
    else return nullptr;
}
Scheduler& RequireScheduler();
}  // namespace detail

struct NextFrameAwaiter {
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        detail::RequireScheduler().ResumeNextFrame(h, detail::PromiseOf(h));
    }
    void await_resume() const noexcept {}
};
/// Resumes in the next frame's scheduler step.
inline NextFrameAwaiter NextFrame() { return {}; }

struct DelayAwaiter {
    double seconds;
    bool await_ready() const noexcept { return seconds <= 0; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        Scheduler& s = detail::RequireScheduler();
        s.ResumeAt(s.now() + seconds, h, detail::PromiseOf(h));
    }
    void await_resume() const noexcept {}
};
/// Resumes in the first frame whose unscaled time is at least `milliseconds` later.
inline DelayAwaiter Delay(double milliseconds) { return {milliseconds / 1000.0}; }

/// Holds the condition in the waiting coroutine's frame (where the awaiter lives while it is
/// suspended); the scheduler keeps only a pointer to it, so waiting allocates nothing.
template <class Condition>
struct WaitUntilAwaiter {
    Condition condition;
    bool await_ready() { return condition(); }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        detail::RequireScheduler().ResumeWhen(&Check, &condition, h, detail::PromiseOf(h));
    }
    void await_resume() const noexcept {}
    static bool Check(void* c) { return (*static_cast<Condition*>(c))(); }
};
/// Resumes in the first frame step in which the condition (a callable returning bool) holds, at
/// once if it holds now.
template <class Condition>
WaitUntilAwaiter<std::decay_t<Condition>> WaitUntil(Condition&& condition) {
    return {std::forward<Condition>(condition)};
}

}  // namespace engine
