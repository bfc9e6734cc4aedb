/*
 * Keeps suspended coroutines in lists by what they wait for, and RunFrame resumes them in a fixed
 * order: next-frame waiters, due delays, met conditions, then posted work. Only the posted-work
 * queue takes a lock; the lists belong to the main thread. Awaitables reach the scheduler through
 * g_current, which a new scheduler claims only when it is empty. Shutdown empties the lists and
 * frees the chains that have no owner, after which RunFrame does nothing.
 */
#include "engine/async/Scheduler.h"

#include "engine/async/Awaitables.h"
#include "engine/async/Task.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <stdexcept>

namespace engine {

namespace {
Scheduler* g_current = nullptr;
}

void LogUnobservedFailure(const std::exception_ptr& e) {
    // Rethrowing is the way to get at the exception's type and message.
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        Log::Exception(std::string("unobserved task failure: ") + ex.what());
    } catch (...) {
        Log::Exception("unobserved task failure: unknown exception");
    }
}

Scheduler& detail::RequireScheduler() {
    if (!g_current) throw std::logic_error("no engine scheduler: create an engine::Engine before awaiting frames or delays");
    return *g_current;
}

void MainThreadQueue::Post(std::function<void()> fn) {
    std::lock_guard lock(m_mutex);
    if (!m_closed) m_items.push_back(std::move(fn));
}

void MainThreadQueue::Drain() {
    {
        std::lock_guard lock(m_mutex);
        if (m_items.empty()) return;
        // Taken out under the lock but run without it, so a function may call Post without
        // deadlock; what it posts waits for the next Drain.
        m_running.swap(m_items);
    }
    for (auto& fn : m_running) fn();
    m_running.clear();
}

void MainThreadQueue::Close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_items.clear();
}

Scheduler::Scheduler() {
    m_nextFrame.reserve(64);
    m_running.reserve(64);
    if (!g_current) g_current = this;
}

Scheduler::~Scheduler() {
    Shutdown();
    if (g_current == this) g_current = nullptr;
}

Scheduler* Scheduler::Current() { return g_current; }

void Scheduler::ResumeNextFrame(std::coroutine_handle<> h, PromiseBase* p) { m_nextFrame.push_back({h, p}); }

void Scheduler::ResumeAt(double at, std::coroutine_handle<> h, PromiseBase* p) {
    // The earliest time is meaningful only while m_timedNew has entries, so the first one
    // overwrites the old value. RunFrame reads it to see whether a new delay is due without
    // scanning the list.
    if (m_timedNew.empty() || at < m_timedNewEarliest) m_timedNewEarliest = at;
    m_timedNew.push_back({at, m_seq++, {h, p}});
}

// Needs at least one new delay, because it reads m_timedNew.front(); both callers check first.
void Scheduler::MergeNewTimed() {
    if (!std::is_sorted(m_timedNew.begin(), m_timedNew.end())) std::sort(m_timedNew.begin(), m_timedNew.end());
    // Drops the entries already resumed, so that only waiting ones are merged.
    m_timed.erase(m_timed.begin(), m_timed.begin() + static_cast<long>(m_timedDone));
    m_timedDone = 0;
    // If the list ends at 5.0, a new delay at 5.2 is simply appended, while one at 4.8 needs the
    // full merge.
    if (m_timed.empty() || m_timed.back() < m_timedNew.front()) {
        m_timed.insert(m_timed.end(), m_timedNew.begin(), m_timedNew.end());
    } else {
        m_timedMerged.clear();
        std::merge(m_timed.begin(), m_timed.end(), m_timedNew.begin(), m_timedNew.end(), std::back_inserter(m_timedMerged));
        m_timed.swap(m_timedMerged);
    }
    m_timedNew.clear();
}

void Scheduler::ResumeWhen(std::function<bool()> c, std::coroutine_handle<> h, PromiseBase* p) {
    // The null check function marks an entry that owns its condition.
    m_conditional.push_back({nullptr, nullptr, std::move(c), {h, p}});
}

void Scheduler::ResumeWhen(bool (*check)(void*), void* context, std::coroutine_handle<> h, PromiseBase* p) {
    m_conditional.push_back({check, context, {}, {h, p}});
}

void Scheduler::Park(std::coroutine_handle<> h, PromiseBase* p) { m_parked.push_back({h, p}); }

void Scheduler::Unpark(std::coroutine_handle<> h) {
    auto it = std::find_if(m_parked.begin(), m_parked.end(), [&](const Waiter& w) { return w.handle == h; });
    // Order doesn't matter here, so the last entry fills the gap. An unknown handle is ignored.
    if (it != m_parked.end()) {
        *it = m_parked.back();
        m_parked.pop_back();
    }
}

void Scheduler::RunFrame(double now) {
    if (m_shutDown) return;
    m_now = now;
    // Waiters added while resuming wait for the next frame: swap the list out first.
    m_running.swap(m_nextFrame);
    for (auto& w : m_running) w.handle.resume();
    m_running.clear();

    // A small tolerance keeps sums of frame steps from missing an exact deadline.
    const double due = now + 1e-9;
    if (!m_timedNew.empty()) MergeNewTimed();
    while (m_timedDone < m_timed.size() && m_timed[m_timedDone].at <= due) {
        // Copied and counted as done before resuming, so WaitingCount or Shutdown called from the
        // coroutine no longer sees it.
        Waiter w = m_timed[m_timedDone++].w;
        w.handle.resume();
        // A delay added meanwhile that is due already takes its place in this frame's order.
        if (!m_timedNew.empty() && m_timedNewEarliest <= due) MergeNewTimed();
    }
    if (m_timedDone == m_timed.size()) {
        m_timed.clear();
        m_timedDone = 0;
    }

    if (!m_conditional.empty()) {
        // Met conditions leave the list (the rest keep their order), then their waiters resume;
        // a waiter that waits again joins the list for the next frame.
        m_ready.clear();
        size_t kept = 0;
        // Every condition is checked before any waiter resumes, so a resumed coroutine can't
        // change the list during this walk.
        for (size_t i = 0; i < m_conditional.size(); ++i) {
            Conditional& c = m_conditional[i];
            bool met = false;
            try {
                met = c.check ? c.check(c.context) : c.condition();
            } catch (const std::exception& e) {
                Log::Exception(std::string("WaitUntil condition failed: ") + e.what());
                // A condition that throws counts as met; otherwise its waiter would stay and the
                // same failure would be logged each frame.
                met = true;
            }
            if (met) m_ready.push_back(c.w);
            else if (kept++ != i) m_conditional[kept - 1] = std::move(c);
        }
        // Unmet entries have moved to the front: if the second of three is met, the third moves to
        // index 1 and the last slot is cut off.
        m_conditional.erase(m_conditional.begin() + static_cast<long>(kept), m_conditional.end());
        for (size_t i = 0; i < m_ready.size(); ++i) m_ready[i].handle.resume();
        m_ready.clear();
    }

    // Runs last, so work posted by the coroutines resumed above still runs in this frame.
    m_queue->Drain();
}

size_t Scheduler::WaitingCount() const {
    return m_nextFrame.size() + (m_timed.size() - m_timedDone) + m_timedNew.size() + m_conditional.size() + m_parked.size();
}

void Scheduler::Shutdown() {
    if (m_shutDown) return;
    // Set first: the destructor's later call returns at once, and Task destructors run from here
    // on see the shutdown.
    m_shutDown = true;
    m_queue->Close();
    // Gathers the waiters and empties the lists before destroying anything, since destroying a
    // frame runs destructors that could call back in.
    std::vector<Waiter> all;
    all.insert(all.end(), m_nextFrame.begin(), m_nextFrame.end());
    for (size_t i = m_timedDone; i < m_timed.size(); ++i) all.push_back(m_timed[i].w);
    for (const Timed& t : m_timedNew) all.push_back(t.w);
    m_timed.clear();
    m_timedNew.clear();
    m_timedDone = 0;
    for (auto& c : m_conditional) all.push_back(c.w);
    all.insert(all.end(), m_parked.begin(), m_parked.end());
    m_nextFrame.clear();
    m_conditional.clear();
    m_parked.clear();
    // Free each chain from its root when no Task object owns that root any more; an owned root
    // is freed by its owner (Task's destructor sees the scheduler is shut down).
    std::set<PromiseBase*> roots;
    // The set holds each root once, however many waiters share it, so none is destroyed twice.
    // Waiters without a promise are left alone.
    for (auto& w : all)
        if (w.promise) roots.insert(w.promise->Root());
    for (PromiseBase* r : roots)
        if (r->detached) r->self.destroy();
}

}  // namespace engine
