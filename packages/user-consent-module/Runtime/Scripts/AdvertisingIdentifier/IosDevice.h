#pragma once
// Facts about the iOS device, read through a provider: the system version, the older system-wide
// switch that limits ad tracking, and the identifier for advertisers. Until a provider is set,
// the DefaultProvider answers ("0.0", false, none). The provider reading the real device belongs
// to the iOS platform layer, which sets it at start-up.
//
// Main thread only.
#include "packages/user-consent-module/Runtime/Scripts/AdvertisingIdentifier/SystemVersion.h"

#include <memory>
#include <optional>
#include <string>

namespace TModules::UserConsent {

class IosDevice {
public:
    class IProvider {
    public:
        virtual ~IProvider() = default;
        /// The system version as the platform writes it ("14.5").
        virtual std::string systemVersion() const = 0;
        /// True while the older system-wide switch that limits ad tracking is off.
        virtual bool advertisingTrackingEnabled() const = 0;
        /// The identifier for advertisers; nullopt when the device gives none.
        virtual std::optional<std::string> advertisingIdentifier() const = 0;
    };

    class DefaultProvider : public IProvider {
    public:
        std::string systemVersion() const override { return "0.0"; }
        bool advertisingTrackingEnabled() const override { return false; }
        std::optional<std::string> advertisingIdentifier() const override { return std::nullopt; }
    };

    /// The provider's version text parsed; a text that does not read as a version (at least major
    /// and minor numbers) is logged and counts as 0.0.
    static SystemVersion systemVersion();
    static bool advertisingTrackingEnabled();
    static std::optional<std::string> advertisingIdentifier();

    /// Replaces the provider; nullptr goes back to a DefaultProvider.
    static void SetProvider(std::shared_ptr<IProvider> provider);

private:
    static IProvider& provider();
    static inline std::shared_ptr<IProvider> m_provider;
};

}  // namespace TModules::UserConsent
