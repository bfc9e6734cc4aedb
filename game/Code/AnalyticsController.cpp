#include "AnalyticsController.h"

#include "Analytics/Trackers/GameAnalyticsTracker.h"
#include "Consent/ConsentGate.h"

#include "engine/app/Engine.h"
#include "engine/async/Awaitables.h"
#include "engine/log/Log.h"
#include "engine/resources/Resources.h"
#include "packages/user-consent-module/Runtime/Scripts/AdvertisingIdentifier/AAdvertisingIdentifier.h"
#include "packages/user-consent-module/Runtime/Scripts/LegalTerms.h"
#include "packages/user-consent-module/Runtime/Scripts/PersonalizedAds.h"
#include "packages/user-consent-module/Runtime/Scripts/UserConsentModule.h"

namespace trayful {

using TModules::Analytics::AnalyticsModule;
using TModules::Analytics::AnalyticsModuleServices;
using TModules::UserConsent::AAdvertisingIdentifier;
using TModules::UserConsent::UserConsentModule;

namespace {

AnalyticsController::Setup& CurrentSetup() {
    static AnalyticsController::Setup setup;
    return setup;
}

// The permission the last decision gave; false until one was made, so a start-up that stops
// waiting for the answer goes on without advertising tracking.
bool g_advertisingAllowed = false;

std::optional<std::string> Invalid() { return std::string(AAdvertisingIdentifier::INVALID); }

// The personalised-ads question is answered, or will not be asked in this scene.
bool AdsQuestionSettled() {
    if (ConsentGate::PersonalizedAdsAsked()) return true;
    engine::Engine* e = engine::Engine::TryCurrent();
    ConsentGate* gate = e ? e->FindObjectOfType<ConsentGate>() : nullptr;
    return !gate || gate->Done();
}

}  // namespace

void AnalyticsController::SetSetup(Setup setup) {
    CurrentSetup() = std::move(setup);
    g_advertisingAllowed = false;
}

bool AnalyticsController::enabled() { return CurrentSetup().resources != nullptr; }

GameAnalyticsTracker* AnalyticsController::tracker() {
    engine::Resources* resources = CurrentSetup().resources;
    return resources ? resources->LoadPath<GameAnalyticsTracker>(GameAnalyticsTracker::ASSET_PATH) : nullptr;
}

bool AnalyticsController::AdvertisingAllowed(bool personalisedAds, bool platformAllowsTracking,
                                             const std::optional<std::string>& platformIdentifier) {
    return personalisedAds && platformAllowsTracking && AAdvertisingIdentifier::IsValid(platformIdentifier);
}

void AnalyticsController::Start() {
    if (!enabled()) return;
    // Answers given later under "Ad choices" count from the next event on. The listener runs
    // before the consent tracker reports the answer, so that report already carries it.
    m_adsListener = UserConsentModule::personalizedAds().AddOnClose([] { engine::Detach(ApplyAdsChoice()); });
    m_listening = true;
    engine::Detach(StartWhenAccepted(engine::Ref<AnalyticsController>(this)));
}

void AnalyticsController::OnDestroy() {
    if (m_listening && UserConsentModule::IsCreated()) UserConsentModule::personalizedAds().RemoveOnClose(m_adsListener);
    m_listening = false;
}

engine::Task<> AnalyticsController::StartWhenAccepted(engine::Ref<AnalyticsController> self) {
    // Nothing is sent, nor any client started, before the terms are accepted.
    co_await engine::WaitUntil([self] { return !self || UserConsentModule::legalTerms().consent(); });
    if (!self) co_return;
    if (AnalyticsModule::isInitialized() || AnalyticsModule::isStarting()) co_return;
    AnalyticsModuleServices services;
    services.resources = CurrentSetup().resources;
    services.getAdvertisingIdentifier = [] { return DecideAdvertising(); };
    services.isTrackingAllowed = [] { return g_advertisingAllowed; };
    if (CurrentSetup().customize) CurrentSetup().customize(services);
    AnalyticsModule::Configure(std::move(services));
    co_await AnalyticsModule::Initialize();
}

engine::Task<std::optional<std::string>> AnalyticsController::DecideAdvertising() {
    // A first launch asks about personalised ads right after the terms: that answer decides.
    if (!AdsQuestionSettled()) co_await engine::WaitUntil(AdsQuestionSettled);
    if (!UserConsentModule::personalizedAds().consent()) {
        g_advertisingAllowed = false;
        co_return Invalid();
    }
    AAdvertisingIdentifier& provider = UserConsentModule::advertisingIdentifier();
    std::optional<std::string> identifier = co_await provider.GetAsync();
    // Read after the wait: the player may have answered again meanwhile.
    g_advertisingAllowed =
        AdvertisingAllowed(UserConsentModule::personalizedAds().consent(), provider.isTrackingAllowed(), identifier);
    co_return g_advertisingAllowed ? identifier : Invalid();
}

engine::Task<> AnalyticsController::ApplyAdsChoice() {
    std::optional<std::string> identifier = co_await DecideAdvertising();
    if (AnalyticsModule* module = AnalyticsModule::instance())
        module->SetAdvertisingTracking(g_advertisingAllowed, identifier.value_or(std::string(AAdvertisingIdentifier::INVALID)));
}

void AnalyticsController::SendEvent(std::string_view eventName, const engine::ValueDictionary* dictionary) {
    GameAnalyticsTracker* t = tracker();
    if (!t) {
        engine::Log::Warning("AnalyticsController: analytics is off, so \"" + std::string(eventName) + "\" was not sent");
        return;
    }
    t->TrackAdjustEvent(eventName, dictionary);
}

}  // namespace trayful
