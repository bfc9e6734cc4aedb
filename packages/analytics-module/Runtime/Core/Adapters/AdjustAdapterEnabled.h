#pragma once
// The attribution service switched on. It starts the client, hands each attribution the client
// reports (on a thread of its own) to the module on the main thread, gives up waiting for the
// first one after the settings' maxWaitForInstallParameters, and sends events with their revenue
// and callback parameters. Progression events (EProgressionEvent member names) reach the service
// at most once per installation and only in its first four days; the names already sent are kept
// in the key-value store under PROGRESSION_EVENTS_TRACKED_KEY as {"list":[...]}.
//
// Attributions that arrive while an earlier one is still being handed over wait in arrival order
// and follow it; none is dropped.
#include "engine/async/Task.h"
#include "packages/analytics-module/Runtime/Core/AdjustAttribution.h"
#include "packages/analytics-module/Runtime/Core/Adapters/IAdjustAdapter.h"
#include "sdk/adjust/Adjust.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace TModules::Analytics {

class AnalyticsModuleSettings;
class AnalyticsModuleTracker;

class AdjustAdapterEnabled : public IAdjustAdapter {
public:
    static constexpr std::string_view PROGRESSION_EVENTS_TRACKED_KEY = "PROGRESSION_EVENTS_TRACKED_KEY";
    /// Receives each attribution on the main thread (the module's OnAdjustAttributionChanged).
    using AttributionListener = std::function<void(const AdjustAttribution&)>;

    /// Keeps the three (settings and tracker must outlive the adapter) and reads the progression
    /// list from the trackers' key-value store. `client` null: the shared AdjustClient.
    AdjustAdapterEnabled(const AnalyticsModuleSettings& settings, AnalyticsModuleTracker& analyticsTracker,
                         AttributionListener onAttributionChanged, sdk::adjust::IAdjustClient* client = nullptr);
    /// Stops the hand-over and the time-out; attributions reported later are not passed on.
    ~AdjustAdapterEnabled() override;
    AdjustAdapterEnabled(const AdjustAdapterEnabled&) = delete;
    AdjustAdapterEnabled& operator=(const AdjustAdapterEnabled&) = delete;

    /// Logs "Initialize Adjust", makes the "Adjust" object (kept across scene loads) with the
    /// client's callback target, starts the time-out and the hand-over, then the client.
    void Initialize(InstallParameters& installParameters) override;
    /// Sends the event unless the progression rule refuses it (then silently dropped).
    void TrackEvent(std::string_view eventName, engine::ValueDictionary* parameters) override;
    bool Flush() override { return m_client->Flush(); }

    /// Names of the progression events sent from this installation, oldest first.
    const std::vector<std::string>& progressionEventsTracked() const { return m_progressionEventsTracked; }

    /// An exact EProgressionEvent member name.
    static bool IsProgressionEvent(std::string_view eventName);
    /// Sets the event's revenue from "price" (a number, or a number as text in the fixed form),
    /// "currency" and "transactionId" (text; absent or other values count as missing), then takes
    /// the three keys out. Without "price" nothing changes.
    static void TrackRevenue(sdk::adjust::AdjustEvent& event, engine::ValueDictionary& parameters);
    /// One callback parameter per entry, in order: the value's fixed text form, "null" for none.
    static void AddCallbackParameters(sdk::adjust::AdjustEvent& event, const engine::ValueDictionary& parameters);

    struct HandOver;

private:
    bool CanTrackEvent(std::string_view eventName);
    bool CanTrackProgressionEvent(std::string_view eventName);
    void TrackProgressionEvent(std::string_view eventName);
    void ReadProgressionEvents();

    static engine::Task<> CheckForAttributionTimeout(std::shared_ptr<HandOver> handOver, InstallParameters* installParameters,
                                                     double waitMilliseconds);
    static engine::Task<> SynchronizeAttributionChangedWithMainThread(std::shared_ptr<HandOver> handOver,
                                                                      double delayMilliseconds);

    const AnalyticsModuleSettings* m_settings;
    AnalyticsModuleTracker* m_analyticsTracker;
    sdk::adjust::IAdjustClient* m_client;
    std::vector<std::string> m_progressionEventsTracked;
    std::shared_ptr<HandOver> m_handOver;
    engine::Task<> m_timeout;
    engine::Task<> m_synchronize;
};

}  // namespace TModules::Analytics
