#pragma once
// A one-shot completion without result value over the engine's completion source. It may be
// completed from any thread; whoever awaits task() resumes on the main thread.
#include "engine/async/Task.h"
#include "engine/async/TaskCompletionSource.h"

#include <exception>
#include <stdexcept>

namespace TModules::Analytics {

/// The failure a cancelled completion hands to its waiters.
class TaskCanceledException : public std::runtime_error {
public:
    TaskCanceledException() : std::runtime_error("the task was canceled") {}
};

class TaskCompletionSource {
public:
    /// A task that ends when this source does: normally when completed, with the failure when
    /// canceled or failed. Each call gives a new task over the same source.
    engine::Task<> task() const;
    /// True once completed, canceled or failed.
    bool IsCompleted() const { return m_source.IsCompleted(); }

    /// Completes the source. When it has already ended this is a caller's mistake: logged as an
    /// error, nothing changes, false.
    bool SetCompleted();
    /// Completes the source when it has not ended; false otherwise.
    bool TrySetCompleted() { return m_source.TrySetResult(true); }
    bool SetCanceled();
    bool TrySetCanceled() { return m_source.TrySetException(std::make_exception_ptr(TaskCanceledException())); }
    bool SetException(std::exception_ptr exception);
    bool TrySetException(std::exception_ptr exception) { return m_source.TrySetException(std::move(exception)); }

private:
    static engine::Task<> Await(engine::TaskCompletionSource<bool> source);
    engine::TaskCompletionSource<bool> m_source;
};

}  // namespace TModules::Analytics
