/*
 * Reads the tracking permission and raises the system prompt through two native function pointers,
 * while the identifier itself comes from IosDevice. A prompt's life runs through one shared
 * request: RequestTrackingAuthorizationAsync stores and awaits it, and
 * OnTrackingAuthorizationReply completes it. The request stays stored after completion, so
 * IsCompleted, not just a null check, tells whether a prompt is still open.
 */
#include "packages/user-consent-module/Runtime/Scripts/AdvertisingIdentifier/IDFA.h"

#include "packages/user-consent-debug/UserConsentDebug.h"
#include "packages/user-consent-module/Runtime/Scripts/AdvertisingIdentifier/IosDevice.h"
#include "sdk/adid/TrackingAuthorization.h"

namespace TModules::UserConsent {

IDFA::NativeBinding IDFA::DefaultBinding() {
#if defined(TRAYFUL_PLATFORM_IOS)
    return NativeBinding{&::GetTrackingAuthorizationStatusExtern, &::RequestTrackingAuthorizationExtern};
#else
    return NativeBinding{};
#endif
}

void IDFA::SetNativeBinding(NativeBinding binding) { m_binding = binding; }

IDFA::TrackingAuthorizationStatus IDFA::GetTrackingAuthorizationStatus() {
    if (!m_binding.getTrackingAuthorizationStatus) {
        USER_CONSENT_DEBUG_LOG_ERROR("IDFA: GetTrackingAuthorizationStatusExtern is not bound in this build (" +
                                     std::string(DLL_NAME) + "); the status counts as NOT_DETERMINED");
        return TrackingAuthorizationStatus::NOT_DETERMINED;
    }
    // The number is not range-checked: one outside the enum is kept and equals no member.
    return static_cast<TrackingAuthorizationStatus>(m_binding.getTrackingAuthorizationStatus());
}

bool IDFA::isTrackingAllowed() const {
    // Only the major part counts here, so 14.2 reads the status although the prompt needs 14.5.
    if (IosDevice::systemVersion().major < m_thresholdMajor) return IosDevice::advertisingTrackingEnabled();
    return GetTrackingAuthorizationStatus() == TrackingAuthorizationStatus::AUTHORIZED;
}

engine::Task<> IDFA::RequestTrackingAuthorizationAsync() {
    if (IsValid(IosDevice::advertisingIdentifier())) co_return;
    // The whole version is compared: 14.4.2 is below 14.5 and gets no prompt, while 14.5 equals
    // the threshold and goes on to the status check.
    if (IosDevice::systemVersion() < m_thresholdVersion ||
        GetTrackingAuthorizationStatus() != TrackingAuthorizationStatus::NOT_DETERMINED)
        co_return;

    // The system shows one prompt at a time; a second request would replace the pending one and
    // leave its waiter without a reply, so it waits for the open prompt instead.
    if (std::shared_ptr<TaskCompletionSource> open = m_trackingAuthorizationRequest.load(); open && !open->IsCompleted()) {
        co_await open->task();
        co_return;
    }
    if (!m_binding.requestTrackingAuthorization) {
        USER_CONSENT_DEBUG_LOG_ERROR("IDFA: RequestTrackingAuthorizationExtern is not bound in this build (" +
                                     std::string(DLL_NAME) + "); no prompt is shown");
        co_return;
    }
    auto request = std::make_shared<TaskCompletionSource>();
    // Stored before the native call, because the reply may arrive on another thread before that
    // call returns; in the other order it could find no request or an old completed one, and this
    // wait would not end.
    m_trackingAuthorizationRequest.store(request);
    m_binding.requestTrackingAuthorization(&IDFA::OnTrackingAuthorizationReply);
    co_await request->task();
}

void IDFA::OnTrackingAuthorizationReply() {
    std::shared_ptr<TaskCompletionSource> request = m_trackingAuthorizationRequest.load();
    if (!request) {
        USER_CONSENT_DEBUG_LOG_WARNING("IDFA: a tracking authorization reply came without a request; ignored");
        return;
    }
    request->SetCompleted();
}

engine::Task<std::optional<std::string>> IDFA::GetInternal() { co_return IosDevice::advertisingIdentifier(); }

std::string ToString(IDFA::TrackingAuthorizationStatus status) {
    switch (status) {
        case IDFA::TrackingAuthorizationStatus::NOT_DETERMINED: return "NOT_DETERMINED";
        case IDFA::TrackingAuthorizationStatus::RESTRICTED: return "RESTRICTED";
        case IDFA::TrackingAuthorizationStatus::DENIED: return "DENIED";
        case IDFA::TrackingAuthorizationStatus::AUTHORIZED: return "AUTHORIZED";
    }
    // Reached only by a number outside the enum; 7, for example, gives "7".
    return std::to_string(static_cast<int32_t>(status));
}

}  // namespace TModules::UserConsent
