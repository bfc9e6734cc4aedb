#pragma once
// The product-analytics service switched on. User properties are sent as identifies that change
// only what changed: all of them with the first event of a run, then only the properties that are
// new or changed since the last identify (and the removal of those that disappeared), so the
// server keeps its state and each event still meets the complete, current properties there.
#include "packages/analytics-module/Runtime/Core/Adapters/IAmplitudeAdapter.h"
#include "sdk/amplitude/AmplitudeClient.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace TModules::Analytics {

class AnalyticsModuleSettings;

class AmplitudeAdapterEnabled : public IAmplitudeAdapter {
public:
    /// Keeps both (settings must outlive the adapter); `customUserId` is what the game gave when
    /// it started the module. `client` null: Initialize takes the shared AmplitudeClient.
    AmplitudeAdapterEnabled(const AnalyticsModuleSettings& settings, std::optional<std::string> customUserId,
                            sdk::amplitude::IAmplitudeClient* client = nullptr);

    /// Logs "Initialize Amplitude"; sets the client's logging and tracking options, then
    /// initialises it with the API key and sets a non-empty custom user id.
    void Initialize() override;
    /// An identify of what changed in `userData` (nothing when nothing did), then the event.
    void TrackEvent(std::string_view eventName, const engine::ValueDictionary* eventData,
                    const engine::ValueDictionary* userData) override;
    void UploadEvents() override;
    /// Logs the revenue on the client, then "TrackRevenue [{0}]:\nQuantity: {1}\nPrice in USD: {2}".
    void TrackRevenue(std::string_view itemId, int quantity, float priceInUSD) override;
    bool Flush() override;

    /// Kept for the options: without the permission the advertising identifiers are left out.
    /// The client applies options when it starts, so a change after Initialize counts from the
    /// next start (the identifier among the user properties changes at once, see the module).
    /// Before Initialize: part of the client's start. After: the client's options change at once.
    void SetAdvertisingIdTracking(bool allowed) override;

    /// The options handed to the client, in order: each the negation of a settings flag; the
    /// identifiers for advertising ("disableIDFA", "disableADID") also off without the permission.
    std::vector<std::pair<std::string, bool>> TrackingOptions() const;

private:
    const AnalyticsModuleSettings* m_settings;
    std::optional<std::string> m_customUserId;
    sdk::amplitude::IAmplitudeClient* m_client;
    sdk::amplitude::IAmplitudeClient* m_amplitude = nullptr;
    bool m_uninitializedLogged = false;
    bool m_advertisingIdAllowed = true;
    // The user properties the server holds since the last identify; none before the first.
    std::optional<engine::ValueDictionary> m_sentUserProperties;
    engine::ValueDictionary m_changed;
    std::vector<std::string> m_removed;
};

}  // namespace TModules::Analytics
