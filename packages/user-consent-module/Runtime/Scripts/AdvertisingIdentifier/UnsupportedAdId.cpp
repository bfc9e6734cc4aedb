/*
 * Finishes without waiting and answers INVALID rather than nullopt, so callers get text that
 * IsValid rejects.
 */
#include "packages/user-consent-module/Runtime/Scripts/AdvertisingIdentifier/UnsupportedAdId.h"

namespace TModules::UserConsent {

engine::Task<> UnsupportedAdId::RequestTrackingAuthorizationAsync() { co_return; }

engine::Task<std::optional<std::string>> UnsupportedAdId::GetInternal() { co_return std::string(INVALID); }

}  // namespace TModules::UserConsent
