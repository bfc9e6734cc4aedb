#include "engine/async/Scheduler.h"

#include "engine/async/Awaitables.h"
#include "engine/async/Task.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace engine {

namespace {
Scheduler* g_current = nullptr;
}

void LogUnobservedFailure(const std::exception_ptr& e) {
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

void Scheduler::ResumeAt(double at, std::coroutine_handle<> h, PromiseBase* p) { m_timed.push({at, m_seq++, {h, p}}); }

void Scheduler::ResumeWhen(std::function<bool()> c, std::coroutine_handle<> h, PromiseBase* p) {
    m_conditional.push_back({std::move(c), {h, p}});
}

void Scheduler::Park(std::coroutine_handle<> h, PromiseBase* p) { m_parked.push_back({h, p}); }

void Scheduler::Unpark(std::coroutine_handle<> h) {
    auto it = std::find_if(m_parked.begin(), m_parked.end(), [&](const Waiter& w) { return w.handle == h; });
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
    while (!m_timed.empty() && m_timed.top().at <= now + 1e-9) {
        Waiter w = m_timed.top().w;
        m_timed.pop();
        w.handle.resume();
    }

    if (!m_conditional.empty()) {
        std::vector<Conditional> ready;
        for (size_t i = 0; i < m_conditional.size();) {
            bool met = false;
            try {
                met = m_conditional[i].condition();
            } catch (const std::exception& e) {
                Log::Exception(std::string("WaitUntil condition failed: ") + e.what());
                met = true;
            }
            if (met) {
                ready.push_back(std::move(m_conditional[i]));
                m_conditional.erase(m_conditional.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        }
        for (auto& c : ready) c.w.handle.resume();
    }

    m_queue->Drain();
}

size_t Scheduler::WaitingCount() const {
    return m_nextFrame.size() + m_timed.size() + m_conditional.size() + m_parked.size();
}

void Scheduler::Shutdown() {
    if (m_shutDown) return;
    m_shutDown = true;
    m_queue->Close();
    std::vector<Waiter> all;
    all.insert(all.end(), m_nextFrame.begin(), m_nextFrame.end());
    while (!m_timed.empty()) {
        all.push_back(m_timed.top().w);
        m_timed.pop();
    }
    for (auto& c : m_conditional) all.push_back(c.w);
    all.insert(all.end(), m_parked.begin(), m_parked.end());
    m_nextFrame.clear();
    m_conditional.clear();
    m_parked.clear();
    // Free each chain from its root when no Task object owns that root any more; an owned root
    // is freed by its owner (Task's destructor sees the scheduler is shut down).
    std::set<PromiseBase*> roots;
    for (auto& w : all)
        if (w.promise) roots.insert(w.promise->Root());
    for (PromiseBase* r : roots)
        if (r->detached) r->self.destroy();
}

}  // namespace engine
