/*
 * Keeps one process-wide record of how far recent events got. Note adds an event or moves a known
 * one to its new state, while NoteRefused and NoteRenamed learn which event is meant from the id
 * that OutboxEventIdScope holds during a hand-over. Clear starts the record afresh.
 */
#include "packages/analytics-module/Runtime/Core/AnalyticsInspector.h"

#include "sdk/outbox/Outbox.h"

#include <algorithm>
#include <array>

namespace TModules::Analytics {

namespace {

struct State {
    std::array<std::deque<AnalyticsInspector::Event>, 3> events;
    int64_t refused = 0;
    int64_t renamed = 0;
    int64_t duplicatesBefore = 0;
    // The event being handed to an adapter, whose refusal or renaming is counted once.
    std::string lastRefusedId;
    std::string lastRenamedId;
};

State& Get() {
    static State state;
    return state;
}

// Endpoints other than AMPLITUDE and FIREBASE share slot 2, so the index stays inside the three
// lists.
size_t Slot(ETrackingEndpoint endPoint) {
    switch (endPoint) {
        case ETrackingEndpoint::AMPLITUDE: return 0;
        case ETrackingEndpoint::FIREBASE: return 1;
        default: return 2;
    }
}

// An empty id matches nothing, so Note adds an event without an id anew each time. The pointer is
// good until its event is dropped from the list.
AnalyticsInspector::Event* Find(std::string_view eventId) {
    if (eventId.empty()) return nullptr;
    for (auto& list : Get().events)
        for (auto& event : list)
            if (event.eventId == eventId) return &event;
    return nullptr;
}

}  // namespace

void AnalyticsInspector::Clear() {
    State& s = Get();
    for (auto& list : s.events) list.clear();
    s.refused = 0;
    s.renamed = 0;
    s.lastRefusedId.clear();
    s.lastRenamedId.clear();
    // The outbox's own counter is not reset; its present value becomes the baseline that
    // deduplicated() subtracts, so 7 now and 9 later gives 2.
    s.duplicatesBefore = sdk::Outbox::DuplicateAppends();
}

void AnalyticsInspector::Note(std::string_view eventId, std::string_view name, ETrackingEndpoint endPoint, EventState state) {
    if (Event* known = Find(eventId)) {
        // A refusal noted while the event was being sent stays.
        if (known->state != EventState::Refused) known->state = state;
        return;
    }
    std::deque<Event>& list = Get().events[Slot(endPoint)];
    list.push_back({std::string(eventId), std::string(name), endPoint, state});
    while (list.size() > kEventsPerEndpoint) list.pop_front();
}

// Repeated reports under the same id in a row count once, because the last counted id is
// remembered; without a current id each report counts.
void AnalyticsInspector::NoteRefused() {
    State& s = Get();
    const std::string_view id = sdk::OutboxEventIdScope::Current();
    if (!id.empty() && id == s.lastRefusedId) return;
    s.lastRefusedId = std::string(id);
    ++s.refused;
    if (Event* event = Find(id)) event->state = EventState::Refused;
}

void AnalyticsInspector::NoteRenamed() {
    State& s = Get();
    const std::string_view id = sdk::OutboxEventIdScope::Current();
    if (!id.empty() && id == s.lastRenamedId) return;
    s.lastRenamedId = std::string(id);
    ++s.renamed;
}

const std::deque<AnalyticsInspector::Event>& AnalyticsInspector::LastEvents(ETrackingEndpoint endPoint) {
    return Get().events[Slot(endPoint)];
}

int64_t AnalyticsInspector::refused() { return Get().refused; }
int64_t AnalyticsInspector::renamed() { return Get().renamed; }
int64_t AnalyticsInspector::deduplicated() { return sdk::Outbox::DuplicateAppends() - Get().duplicatesBefore; }

std::string_view AnalyticsInspector::ToString(EventState state) {
    switch (state) {
        case EventState::Held: return "held";
        case EventState::Queued: return "queued";
        case EventState::Sent: return "sent";
        case EventState::Refused: return "refused";
    }
    return "?";
}

}  // namespace TModules::Analytics
