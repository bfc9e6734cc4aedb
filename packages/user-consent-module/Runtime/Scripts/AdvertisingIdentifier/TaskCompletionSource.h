#pragma once
// The consent module's one-shot completion without result value, over the engine's completion
// source. It may be completed from any thread; whoever awaits task() resumes on the main thread.
#include "engine/async/Task.h"
#include "engine/async/TaskCompletionSource.h"

namespace TModules::UserConsent {

class TaskCompletionSource {
public:
    /// A task that ends when this source is completed. Each call gives a new task over the same
    /// source; it holds the source's state, not this object, so it may outlive it.
    engine::Task<> task() const;
    engine::Task<> Task() const { return task(); }
    /// True once completed.
    bool IsCompleted() const { return m_source.IsCompleted(); }

    /// Completes the source. Completing it again is a caller's mistake: logged as an error,
    /// nothing changes, false. Thread-safe.
    bool SetCompleted();
    /// Completes the source when it has not completed yet; false otherwise. Thread-safe.
    bool TrySetCompleted() { return m_source.TrySetResult(true); }

private:
    static engine::Task<> Await(engine::TaskCompletionSource<bool> source);
    engine::TaskCompletionSource<bool> m_source;
};

}  // namespace TModules::UserConsent
