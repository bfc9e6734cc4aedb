/*
 * Wraps an engine completion source so that ending a task twice is logged and returns false, while
 * the first outcome stands.
 */
#include "packages/analytics-module/Runtime/Core/TaskCompletionSource.h"

#include "packages/analytics-debug/AnalyticsDebug.h"

namespace TModules::Analytics {

namespace {

bool ReportAlreadyEnded(const char* operation) {
    ANALYTICS_DEBUG_LOG_ERROR(std::string("TaskCompletionSource.") + operation +
                              ": the task has already ended; nothing changed");
    return false;
}

}  // namespace

// Taking the source by value puts a copy in the coroutine frame, so the wait does not depend on
// the wrapper's lifetime.
engine::Task<> TaskCompletionSource::Await(engine::TaskCompletionSource<bool> source) {
    co_await source;
}

engine::Task<> TaskCompletionSource::task() const { return Await(m_source); }

// The report runs only when the attempt fails, and its false becomes the result.
bool TaskCompletionSource::SetCompleted() { return TrySetCompleted() || ReportAlreadyEnded("SetCompleted"); }

bool TaskCompletionSource::SetCanceled() { return TrySetCanceled() || ReportAlreadyEnded("SetCanceled"); }

bool TaskCompletionSource::SetException(std::exception_ptr exception) {
    return TrySetException(std::move(exception)) || ReportAlreadyEnded("SetException");
}

}  // namespace TModules::Analytics
