#pragma once
// The threads on which the platform stand-ins deliver their answers. Every answer runs on a thread
// of its own, as a platform callback would; the threads are joined by Wait() and at process end,
// so no answer outlives the program.
#include <functional>

namespace sdk::adid {

class AnswerThreads {
public:
    /// Runs `work` on a new thread. Thread-safe.
    static void Start(std::function<void()> work);
    /// Blocks until every thread started so far has finished. Never call it from an answer.
    static void Wait();
};

}  // namespace sdk::adid
