#pragma once
// The provider of a platform without an advertising identifier.
#include "packages/user-consent-module/Runtime/Scripts/AdvertisingIdentifier/AAdvertisingIdentifier.h"

namespace TModules::UserConsent {

class UnsupportedAdId : public AAdvertisingIdentifier {
public:
    /// Always false.
    bool isTrackingAllowed() const override { return false; }
    /// Finishes at once.
    engine::Task<> RequestTrackingAuthorizationAsync() override;

protected:
    /// INVALID, at once.
    engine::Task<std::optional<std::string>> GetInternal() override;
};

}  // namespace TModules::UserConsent
