/*
 * Creates the module's objects on first use, keeps them in one function-local static and ties them
 * to the current engine. The accessors for the areas, the provider and the settings go through
 * Get(), which builds a set of objects and gives it a generation number. The engine's binding
 * holds the same number, so its destructor can tell whether the stored set is its own.
 * SetResources may come before or after creation: before, the database is only remembered; after,
 * the settings are reloaded and bound to both areas again.
 */
#include "packages/user-consent-module/Runtime/Scripts/UserConsentModule.h"

#include "engine/app/Engine.h"
#include "engine/resources/Resources.h"
#include "packages/user-consent-debug/UserConsentDebug.h"
#include "packages/user-consent-module/Runtime/Scripts/AdvertisingIdentifier/AAdvertisingIdentifier.h"
#include "packages/user-consent-module/Runtime/Scripts/AdvertisingIdentifier/IDFA.h"
#include "packages/user-consent-module/Runtime/Scripts/AnalyticsTracker/UserConsentTracker.h"
#include "packages/user-consent-module/Runtime/Scripts/LegalTerms.h"
#include "packages/user-consent-module/Runtime/Scripts/PersonalizedAds.h"
#include "packages/user-consent-module/Runtime/Scripts/UserConsentSettings.h"

#include <cstdint>

namespace TModules::UserConsent {

// One set of module objects. Members are destroyed in reverse order, so the areas go before the
// fallback tracker they may be using.
struct UserConsentModule::Objects {
    uint64_t generation = 0;
    // Owned by the resource database, not by this set; null while the settings are not loaded.
    UserConsentSettings* settings = nullptr;
    std::unique_ptr<UserConsentTracker> fallbackTracker;
    std::unique_ptr<LegalTerms> legalTerms;
    std::unique_ptr<PersonalizedAds> personalizedAds;
    std::unique_ptr<AAdvertisingIdentifier> advertisingIdentifier;
};

/// Lives among the engine's services: when the engine goes, the objects made under it go too, and
/// so does the resource database, which belongs to the game run ending with it.
struct UserConsentModule::EngineBinding {
    uint64_t generation = 0;  ///< of the objects made under this engine; 0: none
    bool holdsResources = false;
    ~EngineBinding() {
        const std::unique_ptr<Objects>& objects = Storage();
        // Only the engine's own set is dropped. If set 1 was made under this engine, then
        // destroyed, and set 2 was made under another, 2 does not match 1 and set 2 stays.
        if (generation != 0 && objects && objects->generation == generation) UserConsentModule::Destroy();
        if (holdsResources) s_resources = nullptr;
    }
};

namespace {

// Starts at 1 because 0 in a binding means that no objects were made under it.
uint64_t g_nextGeneration = 1;
// Areas built during start-up ask for the fallback tracker before the objects are stored.
std::unique_ptr<UserConsentTracker>* g_startingFallback = nullptr;

UserConsentSettings* LoadFrom(engine::Resources* resources) {
    if (!resources) {
        USER_CONSENT_DEBUG_LOG_ERROR(std::string("Settings '") + std::string(UserConsentSettings::RESOURCE_PATH) +
                                     "' cannot be loaded: no resource database is set (UserConsentModule::SetResources); "
                                     "consents are read and stored, but no popup can be shown");
        return nullptr;
    }
    UserConsentSettings* settings = UserConsentSettings::Load(*resources);
    if (!settings)
        USER_CONSENT_DEBUG_LOG_ERROR(std::string("Settings '") + std::string(UserConsentSettings::RESOURCE_PATH) +
                                     "' did not load; consents are read and stored, but no popup can be shown");
    return settings;
}

}  // namespace

UserConsentModule::EngineBinding* UserConsentModule::BindToEngine() {
    engine::Engine* engine = engine::Engine::TryCurrent();
    if (!engine) return nullptr;
    if (auto* binding = engine->FindService<EngineBinding>()) return binding;
    return &engine->SetService(std::make_unique<EngineBinding>());
}

// Hands out the pointer itself by reference, so Get can fill it, Destroy can empty it and
// IsCreated can test it without creating anything.
std::unique_ptr<UserConsentModule::Objects>& UserConsentModule::Storage() {
    static std::unique_ptr<Objects> objects;
    return objects;
}

bool UserConsentModule::IsCreated() { return Storage() != nullptr; }

UserConsentModule::Objects& UserConsentModule::Get() {
    std::unique_ptr<Objects>& stored = Storage();
    if (stored) return *stored;

    auto objects = std::make_unique<Objects>();
    objects->generation = g_nextGeneration++;
    // Must be set before the areas are built: a call to FallbackTracker() from one of their
    // constructors would otherwise find nothing stored, enter Get() again and recurse without end.
    g_startingFallback = &objects->fallbackTracker;
    objects->settings = LoadFrom(s_resources);
    objects->legalTerms = std::make_unique<LegalTerms>(objects->settings);
    objects->personalizedAds = std::make_unique<PersonalizedAds>(objects->settings);
    // An override, when set, wins over the platform the program runs on; it is read only here, so
    // changing it later has no effect on an existing set.
    objects->advertisingIdentifier =
        AAdvertisingIdentifier::ForPlatform(s_platformOverride.value_or(engine::Application::Platform()));
    g_startingFallback = nullptr;

    // Without a current engine there is no binding, and the set then stays until something else
    // calls Destroy.
    if (EngineBinding* binding = BindToEngine()) binding->generation = objects->generation;
    // Only the pointer moves; the objects keep their addresses, so a tracker handed out during
    // start-up remains valid.
    stored = std::move(objects);
    return *stored;
}

void UserConsentModule::Initialize() { Get(); }

// The reference is good until Destroy runs. Don't keep it across the end of an engine, as the next
// call then returns a new object.
LegalTerms& UserConsentModule::legalTerms() { return *Get().legalTerms; }

PersonalizedAds& UserConsentModule::personalizedAds() { return *Get().personalizedAds; }

AAdvertisingIdentifier& UserConsentModule::advertisingIdentifier() { return *Get().advertisingIdentifier; }

UserConsentSettings* UserConsentModule::settings() { return Get().settings; }

UserConsentTracker& UserConsentModule::FallbackTracker() {
    // During start-up the tracker goes into the set being built, afterwards into the stored one,
    // so each set makes at most one.
    std::unique_ptr<UserConsentTracker>& tracker = g_startingFallback ? *g_startingFallback : Get().fallbackTracker;
    if (!tracker) tracker = std::make_unique<UserConsentTracker>();
    return *tracker;
}

UserConsentSettings* UserConsentModule::TryLoadSettings() {
    Objects& objects = Get();
    if (objects.settings) return objects.settings;
    UserConsentSettings* settings = LoadFrom(s_resources);
    if (settings) {
        // The areas were given a null pointer earlier, so the loaded settings have to reach both
        // of them as well as the set.
        objects.settings = settings;
        objects.legalTerms->BindSettings(settings);
        objects.personalizedAds->BindSettings(settings);
    }
    return settings;
}

void UserConsentModule::SetResources(engine::Resources* resources) {
    // The same pointer given twice in a row neither registers the types again nor reloads the
    // settings.
    if (resources == s_resources) return;
    s_resources = resources;
    if (resources) {
        UserConsentSettings::RegisterAssetTypes(*resources);
        if (EngineBinding* binding = BindToEngine()) binding->holdsResources = true;
    }
    std::unique_ptr<Objects>& objects = Storage();
    // With no objects yet there is nothing to rebind; Get() reads s_resources when it first builds
    // them.
    if (!objects) return;
    // Settings from the previous database are owned by it; never keep them past a change.
    objects->settings = nullptr;
    // Both areas are unbound before the new load, so a load that fails leaves them with null, not
    // with a pointer into the previous database.
    objects->legalTerms->BindSettings(nullptr);
    objects->personalizedAds->BindSettings(nullptr);
    if (resources) TryLoadSettings();
}

void UserConsentModule::Destroy() {
    Storage().reset();
    // A prompt left open by the run that ended must not hold the next run's requests.
    IDFA::m_trackingAuthorizationRequest.store(nullptr);
}

}  // namespace TModules::UserConsent
