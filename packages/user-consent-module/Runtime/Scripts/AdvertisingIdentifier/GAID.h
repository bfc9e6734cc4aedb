#pragma once
// Google's advertising ID, read through the engine's advertising-identifier request. Tracking
// counts as allowed: on Android the permission travels with the identifier itself (an identifier
// the player keeps from tracking is answered as INVALID).
#include "packages/user-consent-module/Runtime/Scripts/AdvertisingIdentifier/AAdvertisingIdentifier.h"

namespace TModules::UserConsent {

class GAID : public AAdvertisingIdentifier {
public:
    /// Always true.
    bool isTrackingAllowed() const override { return true; }
    /// Nothing to ask on Android: finishes at once.
    engine::Task<> RequestTrackingAuthorizationAsync() override;

protected:
    /// The platform's identifier; INVALID when the request is not supported, fails (one error
    /// line), the player limits ad tracking, or the identifier is not valid.
    engine::Task<std::optional<std::string>> GetInternal() override;
};

}  // namespace TModules::UserConsent
