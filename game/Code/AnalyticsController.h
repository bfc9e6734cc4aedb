#pragma once
// Starts the analytics module once the player has accepted the legal terms, and keeps the
// advertising permission it works with up to date. The game places one, kept across scene loads,
// in its first scene when the run has analytics switched on (SetSetup).
//
// The advertising identifier is collected only when the platform allows tracking and the player
// allowed personalised ads. The start-up waits for the personalised-ads answer on a first launch
// (the module gives up after its maxWaitForAdvertisingIdentifier and goes on without one), and a
// later answer under "Ad choices" is applied at once (AnalyticsModule::SetAdvertisingTracking).
//
// Main thread only.
#include "engine/async/Task.h"
#include "engine/core/Component.h"
#include "engine/serial/ValueDictionary.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsModule.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class Resources;
}

namespace trayful {

class GameAnalyticsTracker;

class AnalyticsController : public engine::Component {
    ENGINE_COMPONENT(AnalyticsController)
public:
    struct Setup {
        /// The game's database: the module's settings and the trackers load from it. Not owned.
        engine::Resources* resources = nullptr;
        /// Changes what the module runs on just before it starts (tests give it their clients).
        std::function<void(TModules::Analytics::AnalyticsModuleServices&)> customize;
    };
    /// What the next controllers start the module with; a setup without resources switches
    /// analytics off (tracker() answers nullptr).
    static void SetSetup(Setup setup);
    static bool enabled();

    /// The game's tracker asset, or nullptr while analytics is off (or the asset is missing,
    /// logged by the database).
    static GameAnalyticsTracker* tracker();

    /// Whether the advertising identifier may be collected: the player allowed personalised ads,
    /// the platform allows tracking and it gave a valid identifier.
    static bool AdvertisingAllowed(bool personalisedAds, bool platformAllowsTracking,
                                   const std::optional<std::string>& platformIdentifier);

    void Start() override;
    void OnDestroy() override;

    /// Sends an event of the game's own to the attribution service through the module's
    /// pipeline, with `dictionary` as its data (may be null).
    void SendEvent(std::string_view eventName, const engine::ValueDictionary* dictionary = nullptr);

private:
    static engine::Task<> StartWhenAccepted(engine::Ref<AnalyticsController> self);
    /// The identifier the module may use under the current answers (the invalid one when it may
    /// not), deciding the permission on the way.
    static engine::Task<std::optional<std::string>> DecideAdvertising();
    static engine::Task<> ApplyAdsChoice();

    uint64_t m_adsListener = 0;
    bool m_listening = false;
};

}  // namespace trayful
