#pragma once
// What the analytics pipeline did with the events of this run, for a developer to see: the last
// events of each endpoint with the state they reached, and how many events a service refused,
// how many reached a service under a changed name, and how many calls a service's client already
// had (the same event id stored once, e.g. a queued event replayed after a kill).
//
// The module notes each event when it holds it (no session open yet), queues it or sends it; the
// adapters note refusals and renamings. Cleared when a module starts. Main thread only.
#include "packages/analytics-module/Runtime/Core/EventTrackers/ETrackingEndpoint.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace TModules::Analytics {

class AnalyticsInspector {
public:
    enum class EventState { Held, Queued, Sent, Refused };
    struct Event {
        std::string eventId;
        std::string name;
        ETrackingEndpoint endPoint = ETrackingEndpoint::AMPLITUDE;
        EventState state = EventState::Held;
    };
    /// Events kept per endpoint; older ones are forgotten.
    static constexpr size_t kEventsPerEndpoint = 6;

    /// Forgets every event and count (a module's start-up calls it).
    static void Clear();

    /// The event, found by id among the kept ones (else added as the newest), is in `state` now.
    static void Note(std::string_view eventId, std::string_view name, ETrackingEndpoint endPoint, EventState state);
    /// The service refused the event being sent (the pipeline's current event id marks it).
    static void NoteRefused();
    /// The event being sent reached its service with a changed event or parameter name.
    static void NoteRenamed();

    /// The kept events of an endpoint, oldest first.
    static const std::deque<Event>& LastEvents(ETrackingEndpoint endPoint);
    static int64_t refused();
    static int64_t renamed();
    /// Calls the clients stored once already, since the last Clear.
    static int64_t deduplicated();

    /// "held", "queued", "sent" or "refused".
    static std::string_view ToString(EventState state);
};

}  // namespace TModules::Analytics
