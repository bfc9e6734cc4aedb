/*
 * Keeps each started thread in one shared pool, from which Wait and the pool's destructor take and
 * join them.
 */
#include "sdk/adid/AnswerThreads.h"

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace sdk::adid {

namespace {

struct Pool {
    std::mutex mutex;
    std::vector<std::thread> threads;

    // Empties the list under the lock and leaves the joining to the caller, so an answer still
    // running can call Start without deadlock.
    std::vector<std::thread> Take() {
        std::lock_guard lock(mutex);
        return std::exchange(threads, {});
    }
    ~Pool() {
        for (std::thread& t : Take())
            if (t.joinable()) t.join();
    }
};

Pool& Threads() {
    static Pool pool;
    return pool;
}

}  // namespace

void AnswerThreads::Start(std::function<void()> work) {
    Pool& pool = Threads();
    std::lock_guard lock(pool.mutex);
    pool.threads.emplace_back(std::move(work));
}

void AnswerThreads::Wait() {
    for (std::thread& t : Threads().Take())
        if (t.joinable()) t.join();
}

}  // namespace sdk::adid
