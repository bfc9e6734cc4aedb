#pragma once
// The user-consent module: the two consent areas and the platform's advertising-identifier
// provider. Class-wide only. Its objects are created on the first use of any part of it and live
// as long as the engine that was current then (the whole run in the app); when that engine goes,
// they go with it, and the next first use creates them again.
//
// Start-up: the settings are loaded from "User Consent/Settings" through the resource database
// given to SetResources; then the legal-terms and personalized-ads areas are created with them,
// then the provider of the platform (GAID on Android, IDFA on iOS). Settings that do not load are
// logged: the consents are still read and stored, but no popup can be shown until they load
// (each popup request, and SetResources, tries again).
//
// Main thread only.
#include "engine/platform/ApplicationInfo.h"

#include <memory>
#include <optional>

namespace engine {
class Resources;
}

namespace TModules::UserConsent {

class AAdvertisingIdentifier;
class LegalTerms;
class PersonalizedAds;
class UserConsentSettings;
class UserConsentTracker;

class UserConsentModule {
public:
    /// Does nothing itself; calling it creates the module's objects when they don't exist yet.
    static void Initialize();

    static LegalTerms& legalTerms();
    static PersonalizedAds& personalizedAds();
    static AAdvertisingIdentifier& advertisingIdentifier();

    /// The settings the module runs with; nullptr while they are missing.
    static UserConsentSettings* settings();

    /// The resource database the settings load from (not owned; nullptr: none). Registers the
    /// module's asset types on a database it has not been given before. The module's objects
    /// drop settings from a previous database and load them from this one. Call it again with
    /// nullptr before the database goes away.
    static void SetResources(engine::Resources* resources);
    static engine::Resources* resources() { return s_resources; }

    /// True once the module's objects exist.
    static bool IsCreated();

private:
    friend class AConsentArea;
    friend struct UserConsentModuleTestAccess;
    struct Objects;
    struct EngineBinding;

    static Objects& Get();
    /// The binding of the current engine, made on first need; nullptr without an engine.
    static EngineBinding* BindToEngine();
    static std::unique_ptr<Objects>& Storage();
    /// Loads the settings when they are missing and binds them to both areas; the settings or
    /// nullptr.
    static UserConsentSettings* TryLoadSettings();
    /// The tracker of areas without settings, made on first need.
    static UserConsentTracker& FallbackTracker();
    /// Drops the objects (and the pending tracking request of the iOS provider).
    static void Destroy();

    static inline engine::Resources* s_resources = nullptr;
    static inline std::optional<engine::RuntimePlatform> s_platformOverride;
};

}  // namespace TModules::UserConsent
