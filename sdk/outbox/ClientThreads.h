#pragma once
// The threads on which a service client delivers its answers: each answer runs on a thread of its
// own, as a platform callback would. Wait() joins them all, those started meanwhile included, so
// no answer outlives its client.
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sdk {

class ClientThreads {
public:
    ClientThreads() = default;
    ClientThreads(const ClientThreads&) = delete;
    ClientThreads& operator=(const ClientThreads&) = delete;
    ~ClientThreads() { Wait(); }

    /// Runs `work` on a new thread. Thread-safe.
    void Start(std::function<void()> work) {
        std::lock_guard lock(m_mutex);
        m_threads.emplace_back(std::move(work));
    }
    /// Blocks until every thread started so far has finished. Never call it from an answer.
    void Wait() {
        while (true) {
            std::vector<std::thread> threads;
            {
                std::lock_guard lock(m_mutex);
                threads.swap(m_threads);
            }
            if (threads.empty()) return;
            for (std::thread& t : threads)
                if (t.joinable()) t.join();
        }
    }

private:
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
};

}  // namespace sdk
