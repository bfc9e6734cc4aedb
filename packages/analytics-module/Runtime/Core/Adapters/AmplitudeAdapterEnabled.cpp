/*
 * Sends events and revenue to the Amplitude client and keeps the user properties there up to date.
 * Initialize selects and starts the client; until then m_amplitude is null, and events and revenue
 * are dropped. TrackEvent compares the given properties with m_sentUserProperties, sends the
 * difference as an identify and then logs the event.
 */
#include "packages/analytics-module/Runtime/Core/Adapters/AmplitudeAdapterEnabled.h"

#include "engine/serial/NumberText.h"
#include "packages/analytics-debug/AnalyticsDebug.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsInspector.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsModuleSettings.h"

namespace TModules::Analytics {

AmplitudeAdapterEnabled::AmplitudeAdapterEnabled(const AnalyticsModuleSettings& settings,
                                                 std::optional<std::string> customUserId,
                                                 sdk::amplitude::IAmplitudeClient* client)
    : m_settings(&settings), m_customUserId(std::move(customUserId)), m_client(client) {}

std::vector<std::pair<std::string, bool>> AmplitudeAdapterEnabled::TrackingOptions() const {
    const AnalyticsModuleSettings& s = *m_settings;
    // Options disable while settings enable, hence the negations. With trackIDFA on but the
    // permission refused, disableIDFA is true.
    return {{"disableCity", !s.trackCity},       {"disableIPAddress", !s.trackIPAddress},
            {"disableIDFV", !s.trackIDFV},       {"disableIDFA", !s.trackIDFA || !m_advertisingIdAllowed},
            {"disableCountry", !s.trackCountry}, {"disableCarrier", !s.trackCarrier},
            {"disableADID", !s.trackAdvertisingId || !m_advertisingIdAllowed}};
}

void AmplitudeAdapterEnabled::Initialize() {
    ANALYTICS_DEBUG_LOG("Initialize Amplitude");
    // From here on a non-null m_amplitude marks the adapter as initialised for the other methods.
    m_amplitude = m_client ? m_client : &sdk::amplitude::AmplitudeClient::Instance();
    m_amplitude->SetLogging(m_settings->enableAmplitudeLogs);
    // The client applies tracking options when it initialises, so they go first.
    m_amplitude->SetTrackingOptions(TrackingOptions());
    m_amplitude->Init(m_settings->amplitudeApiKey);
    if (m_customUserId && !m_customUserId->empty()) m_amplitude->SetUserId(*m_customUserId);
}

void AmplitudeAdapterEnabled::TrackEvent(std::string_view eventName, const engine::ValueDictionary* eventData,
                                         const engine::ValueDictionary* userData) {
    if (!m_amplitude) {
        // Only the first dropped event is logged, so a game that tracks early does not flood the
        // log.
        if (!m_uninitializedLogged)
            ANALYTICS_DEBUG_LOG_ERROR_FORMAT("Amplitude event {0} before Initialize was dropped", eventName);
        m_uninitializedLogged = true;
        return;
    }
    static const engine::ValueDictionary kNone;
    const engine::ValueDictionary& current = userData ? *userData : kNone;
    m_changed.Clear();
    m_removed.clear();
    // If {level: 1, guild: "x"} was sent and {level: 2} comes in, m_changed becomes {level: 2} and
    // m_removed holds guild. Null userData counts as empty, so it removes every property sent
    // before.
    for (const auto& entry : current) {
        const engine::Value* sent = m_sentUserProperties ? m_sentUserProperties->TryGet(entry.key) : nullptr;
        if (!sent || !(*sent == entry.value)) m_changed.Add(entry.key, entry.value);
    }
    if (m_sentUserProperties)
        for (const auto& entry : *m_sentUserProperties)
            if (!current.Contains(entry.key)) m_removed.push_back(entry.key);
    const bool first = !m_sentUserProperties;
    if ((first && !current.Empty()) || !m_changed.Empty() || !m_removed.empty()) {
        // Remembered only once the client took it, so a refused identify is sent again in full.
        if (m_amplitude->Identify(m_changed, m_removed)) m_sentUserProperties = current;
    } else if (first) {
        // A first event without properties sends no identify; the empty set is remembered as the
        // base for the next comparison.
        m_sentUserProperties = current;
    }
    // Logged after the identify, so the event meets the new properties, and also when the identify
    // was refused.
    if (!m_amplitude->LogEvent(eventName, eventData)) AnalyticsInspector::NoteRefused();
}

// True before Initialize, since early events are dropped and nothing is waiting.
bool AmplitudeAdapterEnabled::Flush() { return !m_amplitude || m_amplitude->Flush(); }

void AmplitudeAdapterEnabled::SetAdvertisingIdTracking(bool allowed) {
    // Stored first, because TrackingOptions reads it; before Initialize the value simply waits for
    // the client's start.
    m_advertisingIdAllowed = allowed;
    if (m_amplitude) m_amplitude->SetTrackingOptions(TrackingOptions());
}

void AmplitudeAdapterEnabled::UploadEvents() {
    if (m_amplitude) m_amplitude->UploadEvents();
}

void AmplitudeAdapterEnabled::TrackRevenue(std::string_view itemId, int quantity, float priceInUSD) {
    if (!m_amplitude) {
        ANALYTICS_DEBUG_LOG_ERROR_FORMAT("Amplitude revenue {0} before Initialize was dropped", itemId);
        return;
    }
    // The price as the float's shortest decimal (4.99f is 4.99, not 4.989999771118164).
    m_amplitude->LogRevenue(itemId, quantity, engine::FloatAsShortestDouble(priceInUSD));
    ANALYTICS_DEBUG_LOG_FORMAT("TrackRevenue [{0}]:\nQuantity: {1}\nPrice in USD: {2}", itemId, quantity, priceInUSD);
}

}  // namespace TModules::Analytics
