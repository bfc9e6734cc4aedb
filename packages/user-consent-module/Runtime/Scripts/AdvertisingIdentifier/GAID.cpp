#include "packages/user-consent-module/Runtime/Scripts/AdvertisingIdentifier/GAID.h"

#include "engine/async/TaskCompletionSource.h"
#include "packages/user-consent-debug/UserConsentDebug.h"
#include "sdk/adid/AdvertisingIdRequest.h"

namespace TModules::UserConsent {

namespace {

struct PlatformAnswer {
    std::string identifier;
    bool trackingEnabled = false;
    std::string error;
};

}  // namespace

engine::Task<> GAID::RequestTrackingAuthorizationAsync() { co_return; }

engine::Task<std::optional<std::string>> GAID::GetInternal() {
    engine::TaskCompletionSource<PlatformAnswer> completion;
    // The callback may run on the platform's thread: it only completes the completion, and the
    // answer is judged (and logged) here, back on the main thread.
    const bool supported = sdk::adid::AdvertisingIdRequest::RequestAdvertisingIdentifierAsync(
        [completion](std::string identifier, bool trackingEnabled, std::string error) mutable {
            completion.TrySetResult(PlatformAnswer{std::move(identifier), trackingEnabled, std::move(error)});
        });
    if (!supported) co_return std::string(INVALID);

    const PlatformAnswer answer = co_await completion;
    if (!answer.error.empty())
        USER_CONSENT_DEBUG_LOG_ERROR("Error while getting Advertising Identifier:\n" + answer.error);
    if (!answer.error.empty() || !answer.trackingEnabled || !IsValid(answer.identifier)) co_return std::string(INVALID);
    co_return answer.identifier;
}

}  // namespace TModules::UserConsent
