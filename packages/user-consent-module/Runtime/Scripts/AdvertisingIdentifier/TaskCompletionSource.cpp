/*
 * Wraps an engine completion source so that waiters get a task without a result value and a
 * repeated completion is logged.
 */
#include "packages/user-consent-module/Runtime/Scripts/AdvertisingIdentifier/TaskCompletionSource.h"

#include "packages/user-consent-debug/UserConsentDebug.h"

namespace TModules::UserConsent {

// Taken by value, so the coroutine keeps its own handle on the source's state.
engine::Task<> TaskCompletionSource::Await(engine::TaskCompletionSource<bool> source) { co_await source; }

engine::Task<> TaskCompletionSource::task() const { return Await(m_source); }

bool TaskCompletionSource::SetCompleted() {
    if (TrySetCompleted()) return true;
    USER_CONSENT_DEBUG_LOG_ERROR("TaskCompletionSource.SetCompleted: the task has already completed; nothing changed");
    return false;
}

}  // namespace TModules::UserConsent
