#pragma once
// Reaches into the consent module's class-wide state so every test starts from a fresh process,
// as far as the module can tell.
#include "packages/user-consent-module/Runtime/Scripts/AdvertisingIdentifier/IDFA.h"
#include "packages/user-consent-module/Runtime/Scripts/AdvertisingIdentifier/IosDevice.h"
#include "packages/user-consent-module/Runtime/Scripts/UserConsentModule.h"
#include "packages/user-consent-module/Runtime/Scripts/UserConsentTemplates.h"
#include "sdk/adid/AdvertisingIdRequest.h"
#include "sdk/adid/TrackingAuthorization.h"

#include <optional>

namespace TModules::UserConsent {

struct UserConsentModuleTestAccess {
    /// Objects, database, platform choice, iOS device and native binding, templates, and the
    /// platform stand-ins (their answer threads joined first).
    static void Reset() {
        sdk::adid::AdvertisingIdRequest::WaitForAnswers();
        sdk::adid::AdvertisingIdRequest::Configure({});
        sdk::adid::TrackingAuthorization::Reset();
        UserConsentModule::Destroy();
        UserConsentModule::s_resources = nullptr;
        UserConsentModule::s_platformOverride.reset();
        IDFA::m_trackingAuthorizationRequest.store(nullptr);
        IDFA::SetNativeBinding(IDFA::DefaultBinding());
        IosDevice::SetProvider(nullptr);
        UserConsentTemplates::Clear();
    }
    /// The platform whose provider the module's start-up picks; nullopt: the build's.
    static void UsePlatform(std::optional<engine::RuntimePlatform> platform) { UserConsentModule::s_platformOverride = platform; }
};

}  // namespace TModules::UserConsent
