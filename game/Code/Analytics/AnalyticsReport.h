#pragma once
// What the analytics module is doing now, as the inspector page and the run summary show it:
// the session, whether events can leave, the pending queue, the last events per endpoint with
// the state they reached, and the counts of refused, renamed and deduplicated events.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace trayful {

struct AnalyticsReport {
    struct Event {
        std::string endPoint;  ///< "AMPLITUDE", "FIREBASE" or "ADJUST"
        std::string name;
        std::string state;     ///< "held", "queued", "sent" or "refused"
    };

    bool present = false;       ///< the module exists (its start-up has begun)
    bool started = false;       ///< the module has finished its session's start
    int sessionNumber = 0;      ///< sessions opened on this installation, this one included
    double sessionSeconds = 0;  ///< length of the open session
    bool canSend = false;       ///< events leave at once instead of waiting in the queue
    int pending = 0;            ///< events in the pending queue
    int held = 0;               ///< events waiting for the session to open
    int64_t refused = 0;
    int64_t renamed = 0;
    int64_t deduplicated = 0;
    std::vector<Event> lastEvents;  ///< oldest first within each endpoint

    /// The module's state now (all zero while it has not started).
    static AnalyticsReport Current();
    /// {"started", "session", "sessionSeconds", "canSend", "pending", "held", "refused", "renamed",
    /// "deduplicated", "lastEvents": {"AMPLITUDE": [{"name", "state"}, ...], ...}}.
    nlohmann::ordered_json ToJson() const;
    /// The page's text, one fact a line.
    std::string ToText() const;
};

}  // namespace trayful
