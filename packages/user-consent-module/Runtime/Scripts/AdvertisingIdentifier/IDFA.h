#pragma once
// Apple's identifier for advertisers with App Tracking Transparency. Reading the permission
// switches to the authorization status from iOS 14.0; asking for it (the system prompt) exists
// only from iOS 14.5.
//
// The two native entry points are bound per build flavour: the iOS build binds them to the native
// library, the Android build binds them to nothing (no call is ever made there, and a call that
// comes anyway is logged and answered as "not determined"). SetNativeBinding lets a test drive
// this provider in either flavour.
//
// Main thread only, except OnTrackingAuthorizationReply, which native code may call from any
// thread; it only completes the pending request, whose waiter resumes on the main thread.
#include "packages/user-consent-module/Runtime/Scripts/AdvertisingIdentifier/AAdvertisingIdentifier.h"
#include "packages/user-consent-module/Runtime/Scripts/AdvertisingIdentifier/SystemVersion.h"
#include "packages/user-consent-module/Runtime/Scripts/AdvertisingIdentifier/TaskCompletionSource.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

namespace TModules::UserConsent {

class IDFA : public AAdvertisingIdentifier {
public:
    /// The platform's numbering.
    enum class TrackingAuthorizationStatus : int32_t {
        NOT_DETERMINED = 0,
        RESTRICTED = 1,
        DENIED = 2,
        AUTHORIZED = 3,
    };

    /// A callback without arguments and without result.
    using TrackingAuthorizationReply = void (*)();
    /// Where the two native entry points are bound; a null member is unbound.
    struct NativeBinding {
        int32_t (*getTrackingAuthorizationStatus)() = nullptr;
        void (*requestTrackingAuthorization)(TrackingAuthorizationReply reply) = nullptr;
    };

#if defined(TRAYFUL_PLATFORM_IOS)
    /// Linked into the application itself.
    static constexpr std::string_view DLL_NAME = "__Internal";
#else
    static constexpr std::string_view DLL_NAME = "SOME_NONEXISTING_DLL";
#endif
    static constexpr int m_thresholdMajor = 14;
    static constexpr SystemVersion m_thresholdVersion{14, 5};

    /// Below iOS 14 the older ad-tracking switch; from 14 on, whether the status is AUTHORIZED.
    bool isTrackingAllowed() const override;
    /// Shows the system prompt, once, when the device has no valid identifier yet, runs iOS 14.5
    /// or later and the status is NOT_DETERMINED; finishes when the player has answered. Otherwise
    /// finishes at once. A call while a prompt is open waits for that same prompt.
    engine::Task<> RequestTrackingAuthorizationAsync() override;

    /// The native status entry point's number as a status.
    static TrackingAuthorizationStatus GetTrackingAuthorizationStatus();
    /// Called by native code when the player has answered: completes the pending request.
    static void OnTrackingAuthorizationReply();

    /// The native entry points this build binds.
    static NativeBinding DefaultBinding();
    /// Replaces the binding of the two native entry points.
    static void SetNativeBinding(NativeBinding binding);
    static NativeBinding nativeBinding() { return m_binding; }

protected:
    /// The device's identifier from IosDevice, at once (may be none).
    engine::Task<std::optional<std::string>> GetInternal() override;

private:
    static inline NativeBinding m_binding = DefaultBinding();
    /// The pending authorization request, empty until the first one. Shared with the thread the
    /// native reply comes on, hence atomic.
    static inline std::atomic<std::shared_ptr<TaskCompletionSource>> m_trackingAuthorizationRequest;
    friend class UserConsentModule;
    friend struct UserConsentModuleTestAccess;
};

/// The member's name ("DENIED"), or the number as text for a value that is not a member.
std::string ToString(IDFA::TrackingAuthorizationStatus status);

}  // namespace TModules::UserConsent
