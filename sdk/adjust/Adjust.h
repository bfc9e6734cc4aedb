#pragma once
// The attribution service's client: started once with a configuration, it keeps a session row
// and every event in its outbox ("adjust.sqlite") and reports the install's attribution from a
// thread of its own, as the phone SDK does.
//
// Attribution answers come from configuration. Instance() reads the environment once:
//   TRAYFUL_ADJUST_ATTRIBUTION_DELAY_MS  wall-clock milliseconds from Start to the report (default 1000)
//   TRAYFUL_ADJUST_NETWORK               the network reported (default "Organic")
//   TRAYFUL_ADJUST_ATTRIBUTION           0: never report an attribution (default 1)
// The attribution is reported when it differs from the last one this install's outbox recorded
// (so a new install hears it once, a later run only after a change); RequestAttributionChange
// reports another one. Tests replace all of that with Configure().
#include "engine/core/Component.h"
#include "sdk/outbox/ClientThreads.h"
#include "sdk/outbox/Outbox.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace sdk::adjust {

enum class AdjustEnvironment { Sandbox, Production };
enum class AdjustLogLevel { Verbose = 1, Debug = 2, Info = 3, Warn = 4, Error = 5, Assert = 6, Suppress = 7 };

/// One attribution of the install; absent fields are empty.
struct AdjustAttribution {
    std::optional<std::string> adid;
    std::optional<std::string> network;
    std::optional<std::string> adgroup;
    std::optional<std::string> campaign;
    std::optional<std::string> creative;
    std::optional<std::string> clickLabel;
    std::optional<std::string> trackerName;
    std::optional<std::string> trackerToken;
    std::optional<std::string> costType;
    std::optional<double> costAmount;
    std::optional<std::string> costCurrency;
    bool operator==(const AdjustAttribution&) const = default;
};

/// How the client starts. Built once, handed to Start.
struct AdjustConfig {
    using AttributionChanged = std::function<void(const AdjustAttribution&)>;

    AdjustConfig(std::string appToken, AdjustEnvironment environment, bool allowSuppressLogLevel)
        : appToken(std::move(appToken)), environment(environment), allowSuppressLogLevel(allowSuppressLogLevel) {}

    void setLogLevel(AdjustLogLevel level) { logLevel = level; }
    void setSendInBackground(bool on) { sendInBackground = on; }
    void setEventBufferingEnabled(bool on) { eventBuffering = on; }
    void setUrlStrategy(std::string strategy) { urlStrategy = std::move(strategy); }
    void setNeedsCost(bool on) { needsCost = on; }
    /// `listener` hears every attribution, on a thread of the client's own, while the object
    /// named `callbackObjectName` (with its AdjustCallbackTarget) exists; empty name: always.
    void setAttributionChangedDelegate(AttributionChanged listener, std::string callbackObjectName) {
        attributionChanged = std::move(listener);
        callbackObject = std::move(callbackObjectName);
    }

    std::string appToken;
    AdjustEnvironment environment;
    bool allowSuppressLogLevel;
    AdjustLogLevel logLevel = AdjustLogLevel::Info;
    bool sendInBackground = false;
    bool eventBuffering = false;
    std::string urlStrategy;
    bool needsCost = false;
    AttributionChanged attributionChanged;
    std::string callbackObject;
};

/// One event to send. The event token names it.
struct AdjustEvent {
    explicit AdjustEvent(std::string eventToken) : eventToken(std::move(eventToken)) {}
    /// Amount and currency of a purchase; an absent currency is sent as null.
    void setRevenue(double amount, std::optional<std::string> currencyCode) {
        revenue = amount;
        currency = std::move(currencyCode);
    }
    /// A purchase's id: the client stores an event with an id it has seen once only.
    void setTransactionId(std::string id) { transactionId = std::move(id); }
    void addCallbackParameter(std::string key, std::string value) { callbackParameters.emplace_back(std::move(key), std::move(value)); }

    std::string eventToken;
    std::optional<double> revenue;
    std::optional<std::string> currency;
    std::optional<std::string> transactionId;
    std::vector<std::pair<std::string, std::string>> callbackParameters;
};

/// The calls the attribution adapter makes. Main thread.
class IAdjustClient {
public:
    virtual ~IAdjustClient() = default;
    /// Starts the client once (a second start is ignored with a warning).
    virtual void Start(const AdjustConfig& config) = 0;
    /// Hands the event to the outbox (durable after Flush). False when it was not (not started,
    /// outbox unavailable); a repeated transaction id counts as stored.
    virtual bool TrackEvent(const AdjustEvent& event) = 0;
    /// Blocks until every row handed to the outbox so far is in its file. False when a write
    /// failed (logged).
    virtual bool Flush() { return true; }
};

/// The component the client's callbacks are addressed to. While none exists, attributions meant
/// for a named callback object are dropped with a warning, as messages to a missing object are.
class AdjustCallbackTarget : public engine::Component {
    ENGINE_COMPONENT(AdjustCallbackTarget)
    void Awake() override;
    void OnDestroy() override;
    /// Live targets; read from the client's own thread.
    static int LiveCount();

    template <class V>
    void Fields(V&) {}
};

/// The attribution of an install nobody referred: network and tracker "Organic".
AdjustAttribution OrganicAttribution();

/// How the stand-in answers.
struct AttributionBehaviour {
    bool reportAttribution = true;
    double attributionDelaySeconds = 1.0;  ///< wall-clock seconds from Start (or a change request) to the report
    AdjustAttribution attribution = OrganicAttribution();
};

class AdjustClient : public IAdjustClient {
public:
    using Lookup = std::function<const char*(const char* name)>;

    using Behaviour = AttributionBehaviour;
    /// The attribution of an install nobody referred.
    static AdjustAttribution Organic() { return OrganicAttribution(); }

    /// The shared client: outbox sdk::OutboxFile("adjust"), behaviour from the
    /// environment. Made on first use.
    static AdjustClient& Instance();
    explicit AdjustClient(const std::filesystem::path& outboxFile, Behaviour behaviour = {});
    /// Waits for the client's attribution threads.
    ~AdjustClient() override;
    AdjustClient(const AdjustClient&) = delete;
    AdjustClient& operator=(const AdjustClient&) = delete;

    void Start(const AdjustConfig& config) override;
    bool TrackEvent(const AdjustEvent& event) override;
    bool Flush() override { return m_outbox->WaitStored(); }

    /// Replaces the behaviour for later reports. Thread-safe.
    void Configure(Behaviour behaviour);
    static Behaviour FromEnvironment(const Lookup& lookup);
    /// Reports `attribution` after the configured delay, from a thread of its own, as a change
    /// seen by the service. Ignored (warning) before Start.
    void RequestAttributionChange(AdjustAttribution attribution);
    /// Blocks until every report started so far has been delivered or dropped.
    void WaitForAttributions();
    /// Attributions handed to the listener so far.
    int64_t DeliveredAttributions() const { return m_delivered; }

    bool IsStarted() const { return m_started; }
    Outbox& outbox() { return *m_outbox; }

private:
    void Report(AdjustAttribution attribution, double delaySeconds);

    std::unique_ptr<Outbox> m_outbox;
    bool m_started = false;
    bool m_notStartedLogged = false;
    std::mutex m_mutex;
    Behaviour m_behaviour;
    AdjustConfig::AttributionChanged m_listener;
    std::string m_callbackObject;
    std::atomic<int64_t> m_delivered{0};
    ClientThreads m_answers;  // last: joined before the rest goes
};

nlohmann::ordered_json ToJson(const AdjustAttribution& attribution);

}  // namespace sdk::adjust
