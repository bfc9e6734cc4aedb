/*
 * Keeps the attribution client's session, events and attributions as outbox rows and delivers
 * attributions to a listener. Start writes the session row and, if the configured attribution
 * differs from the last recorded one, hands it to Report, which sleeps, stores and delivers on a
 * thread held by m_answers. RequestAttributionChange takes the same path without the comparison.
 * m_mutex guards the behaviour, the listener and the callback object's name, which report threads
 * read. Events and change requests made before Start are refused.
 */
#include "sdk/adjust/Adjust.h"

#include "engine/log/Log.h"
#include "sdk/outbox/PayloadJson.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace sdk::adjust {

namespace {

constexpr std::string_view kTag = "Adjust: ";
// Atomic because components change it while report threads read it.
std::atomic<int> g_liveTargets{0};

const char* EnvironmentName(AdjustEnvironment environment) {
    return environment == AdjustEnvironment::Production ? "production" : "sandbox";
}

// An absent text becomes JSON null, while a present but empty one stays an empty string.
nlohmann::ordered_json OrNull(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

void AdjustCallbackTarget::Awake() { ++g_liveTargets; }
void AdjustCallbackTarget::OnDestroy() { --g_liveTargets; }
int AdjustCallbackTarget::LiveCount() { return g_liveTargets.load(); }

// Absent fields are written as null and the keys keep this order. Start compares the dumped text
// with the last stored row, so renaming, adding or reordering a key makes an unchanged attribution
// look new.
nlohmann::ordered_json ToJson(const AdjustAttribution& a) {
    return {{"adid", OrNull(a.adid)},
            {"network", OrNull(a.network)},
            {"adgroup", OrNull(a.adgroup)},
            {"campaign", OrNull(a.campaign)},
            {"creative", OrNull(a.creative)},
            {"click_label", OrNull(a.clickLabel)},
            {"tracker_name", OrNull(a.trackerName)},
            {"tracker_token", OrNull(a.trackerToken)},
            {"cost_type", OrNull(a.costType)},
            {"cost_amount", a.costAmount ? nlohmann::ordered_json(*a.costAmount) : nlohmann::ordered_json(nullptr)},
            {"cost_currency", OrNull(a.costCurrency)}};
}

AdjustAttribution OrganicAttribution() {
    AdjustAttribution a;
    a.network = "Organic";
    a.trackerName = "Organic";
    a.trackerToken = "organic";
    return a;
}

AdjustClient& AdjustClient::Instance() {
    static AdjustClient client(OutboxFile("adjust"),
                               FromEnvironment([](const char* name) { return std::getenv(name); }));
    return client;
}

AdjustClient::AdjustClient(const std::filesystem::path& outboxFile, Behaviour behaviour)
    : m_outbox(Outbox::Open(outboxFile)), m_behaviour(std::move(behaviour)) {}

// Report's threads use this object, so they must finish before its members go; destruction can
// take as long as the longest delay left.
AdjustClient::~AdjustClient() { WaitForAttributions(); }

AdjustClient::Behaviour AdjustClient::FromEnvironment(const Lookup& lookup) {
    Behaviour b;
    if (const char* delay = lookup("TRAYFUL_ADJUST_ATTRIBUTION_DELAY_MS")) {
        const std::string_view text(delay);
        long long ms = -1;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
        // The whole text must be a number, zero or more: "250" gives 0.25 s, while "soon",
        // "250ms", "-5", an empty text and a value too big for long long are logged and leave the
        // default delay.
        if (ec != std::errc() || end != text.data() + text.size() || ms < 0)
            engine::Log::Error(std::string(kTag) + "TRAYFUL_ADJUST_ATTRIBUTION_DELAY_MS='" + std::string(text) +
                               "' is not a number of milliseconds; using " + std::to_string(int(b.attributionDelaySeconds * 1000)));
        else
            b.attributionDelaySeconds = static_cast<double>(ms) / 1000.0;
    }
    // An empty name counts as unset, so the organic network stays.
    if (const char* network = lookup("TRAYFUL_ADJUST_NETWORK"); network && *network) {
        b.attribution.network = network;
        b.attribution.trackerName = network;
    }
    if (const char* report = lookup("TRAYFUL_ADJUST_ATTRIBUTION")) {
        const std::string_view text(report);
        if (text == "0") b.reportAttribution = false;
        else if (text != "1")
            engine::Log::Error(std::string(kTag) + "TRAYFUL_ADJUST_ATTRIBUTION='" + std::string(text) + "' is not 0 or 1; using 1");
    }
    return b;
}

void AdjustClient::Configure(Behaviour behaviour) {
    std::lock_guard lock(m_mutex);
    m_behaviour = std::move(behaviour);
}

void AdjustClient::Start(const AdjustConfig& config) {
    if (m_started) {
        engine::Log::Warning(std::string(kTag) + "already started; the second start is ignored");
        return;
    }
    m_started = true;
    Behaviour behaviour;
    {
        // Configure may replace the behaviour from another thread, so the rest of the start works
        // from one copy taken under the lock.
        std::lock_guard lock(m_mutex);
        m_listener = config.attributionChanged;
        m_callbackObject = config.callbackObject;
        behaviour = m_behaviour;
    }
    nlohmann::ordered_json session = {{"app_token", config.appToken},
                                      {"environment", EnvironmentName(config.environment)},
                                      {"log_level", static_cast<int>(config.logLevel)},
                                      {"allow_suppress_log_level", config.allowSuppressLogLevel},
                                      {"send_in_background", config.sendInBackground},
                                      {"event_buffering", config.eventBuffering},
                                      {"url_strategy", config.urlStrategy},
                                      {"needs_cost", config.needsCost}};
    TraceServiceCall("adjust", "session", "");
    m_outbox->Append("session", "", session.dump());
    // Stops only the report made by Start; RequestAttributionChange does not look at this flag.
    if (!behaviour.reportAttribution) return;
    const std::optional<OutboxRow> last = m_outbox->Last("attribution");
    if (last && last->payload == ToJson(behaviour.attribution).dump()) return;  // already known to this install
    Report(behaviour.attribution, behaviour.attributionDelaySeconds);
}

void AdjustClient::RequestAttributionChange(AdjustAttribution attribution) {
    if (!m_started) {
        engine::Log::Warning(std::string(kTag) + "an attribution change before Start is ignored");
        return;
    }
    double delay;
    {
        // The delay is fixed when the change is requested, so a later Configure does not move a
        // report already waiting.
        std::lock_guard lock(m_mutex);
        delay = m_behaviour.attributionDelaySeconds;
    }
    Report(std::move(attribution), delay);
}

void AdjustClient::Report(AdjustAttribution attribution, double delaySeconds) {
    m_answers.Start([this, attribution = std::move(attribution), delaySeconds] {
        if (delaySeconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(delaySeconds));
        // Stored before the delivery check, so even a dropped attribution counts as known at the
        // next Start.
        m_outbox->Append("attribution", attribution.network.value_or(""), ToJson(attribution).dump());
        AdjustConfig::AttributionChanged listener;
        std::string target;
        {
            // The listener is copied out and called with the lock released; one that calls
            // Configure would otherwise deadlock on this mutex.
            std::lock_guard inner(m_mutex);
            listener = m_listener;
            target = m_callbackObject;
        }
        // Any live target will do: the name only decides whether this check is made and what the
        // warning says.
        if (!target.empty() && AdjustCallbackTarget::LiveCount() == 0) {
            engine::Log::Warning(std::string(kTag) + "attribution not delivered: its callback object \"" + target + "\" is gone");
            return;
        }
        if (listener) listener(attribution);
        ++m_delivered;
    });
}

void AdjustClient::WaitForAttributions() { m_answers.Wait(); }

bool AdjustClient::TrackEvent(const AdjustEvent& event) {
    if (!m_started) {
        if (!m_notStartedLogged) engine::Log::Warning(std::string(kTag) + "an event before Start was not stored");
        m_notStartedLogged = true;
        return false;
    }
    nlohmann::ordered_json params = nlohmann::ordered_json::object();
    // A key added twice keeps its last value.
    for (const auto& [key, value] : event.callbackParameters) params[key] = value;
    nlohmann::ordered_json payload = {{"event_token", event.eventToken}};
    // Both keys appear or neither does: without a revenue, a currency is not sent.
    if (event.revenue) {
        payload["revenue"] = *event.revenue;
        payload["currency"] = OrNull(event.currency);
    }
    // An empty id is written here but does not key the row: "t1" gives the row id
    // "transaction:t1", while an empty or absent one leaves the choice to OutboxEventIdScope.
    if (event.transactionId) payload["transaction_id"] = *event.transactionId;
    payload["callback_params"] = params;
    TraceServiceCall("adjust", "event", event.eventToken);
    // The service counts a purchase once per transaction id; so does the outbox.
    const std::string id = event.transactionId && !event.transactionId->empty() ? "transaction:" + *event.transactionId
                                                                                : OutboxEventIdScope::RowId("event");
    // A duplicate is not a failure: a second event with transaction "t1" adds no row and still
    // returns true.
    return m_outbox->Append("event", event.eventToken, PayloadText(payload), id) !=
           AppendResult::Failed;
}

}  // namespace sdk::adjust
