/*
 * Forwards questions about the device to one shared provider and parses its version text.
 */
#include "packages/user-consent-module/Runtime/Scripts/AdvertisingIdentifier/IosDevice.h"

#include "packages/user-consent-debug/UserConsentDebug.h"

namespace TModules::UserConsent {

IosDevice::IProvider& IosDevice::provider() {
    // Runs on first use and again after SetProvider(nullptr), so there is an object to dereference
    // below.
    if (!m_provider) m_provider = std::make_shared<DefaultProvider>();
    return *m_provider;
}

void IosDevice::SetProvider(std::shared_ptr<IProvider> provider) { m_provider = std::move(provider); }

SystemVersion IosDevice::systemVersion() {
    const std::string text = provider().systemVersion();
    if (auto version = SystemVersion::Parse(text)) return *version;
    USER_CONSENT_DEBUG_LOG_ERROR("IosDevice: the system version '" + text +
                                 "' is not a version (major.minor[.build[.revision]]); it counts as 0.0");
    // 0.0 is below both of IDFA's thresholds, so unreadable text leads to the older switch and to
    // no prompt.
    return SystemVersion{};
}

bool IosDevice::advertisingTrackingEnabled() { return provider().advertisingTrackingEnabled(); }

std::optional<std::string> IosDevice::advertisingIdentifier() { return provider().advertisingIdentifier(); }

}  // namespace TModules::UserConsent
