/*
 * Takes a snapshot of the analytics module and renders it as JSON or as plain text. Current()
 * copies the figures out of the module and the inspector into a value, and ToJson() and ToText()
 * read only that value, so they can be called later without touching the module. The fixed
 * endpoint list sets the order in which events are gathered, and the text's grouping relies on it.
 */
#include "Analytics/AnalyticsReport.h"

#include "packages/analytics-module/Runtime/Core/AnalyticsInspector.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsModule.h"
#include "packages/analytics-module/Runtime/Core/TrackEventCacheDataQueue.h"

#include <cmath>

namespace trayful {

using TModules::Analytics::AnalyticsInspector;
using TModules::Analytics::AnalyticsModule;
using TModules::Analytics::ETrackingEndpoint;

namespace {

// ToJson() also takes its keys from here, so an endpoint left out of this list is neither gathered
// nor given an array.
constexpr ETrackingEndpoint kEndPoints[] = {ETrackingEndpoint::AMPLITUDE, ETrackingEndpoint::FIREBASE, ETrackingEndpoint::ADJUST};

// Minutes are not carried into hours: 125.7 gives "2:05" and 3725 gives "62:05".
std::string Seconds(double seconds) {
    const int whole = static_cast<int>(std::floor(seconds));
    const int minutes = whole / 60;
    const int rest = whole % 60;
    return std::to_string(minutes) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

}  // namespace

AnalyticsReport AnalyticsReport::Current() {
    AnalyticsReport r;
    AnalyticsModule* module = AnalyticsModule::instance();
    // Without a module the defaults stand, and present stays false for ToText() to test.
    if (!module) return r;
    r.present = true;
    r.started = AnalyticsModule::isInitialized();
    const AnalyticsModule::SessionFacts session = module->session();
    r.sessionNumber = session.sessionCount;
    r.sessionSeconds = session.sessionSeconds;
    r.canSend = module->canSendEvents();
    // The queue can be null, which counts as nothing pending.
    r.pending = module->pendingEvents() ? module->pendingEvents()->Count() : 0;
    r.held = static_cast<int>(module->eventsBeforeSession().size());
    r.refused = AnalyticsInspector::refused();
    r.renamed = AnalyticsInspector::renamed();
    r.deduplicated = AnalyticsInspector::deduplicated();
    for (ETrackingEndpoint endPoint : kEndPoints)
        for (const AnalyticsInspector::Event& e : AnalyticsInspector::LastEvents(endPoint))
            r.lastEvents.push_back({TModules::Analytics::ToString(endPoint), e.name, std::string(AnalyticsInspector::ToString(e.state))});
    return r;
}

nlohmann::ordered_json AnalyticsReport::ToJson() const {
    nlohmann::ordered_json events = nlohmann::ordered_json::object();
    // Each endpoint gets its array first, so one without events still appears, as an empty list,
    // in the fixed order.
    for (ETrackingEndpoint endPoint : kEndPoints) events[TModules::Analytics::ToString(endPoint)] = nlohmann::ordered_json::array();
    for (const Event& e : lastEvents) events[e.endPoint].push_back({{"name", e.name}, {"state", e.state}});
    // The seconds keep one decimal: 12.34 becomes 123.4, rounds to 123 and is written as 12.3.
    return {{"started", started},
            {"session", sessionNumber},
            {"sessionSeconds", std::round(sessionSeconds * 10) / 10},
            {"canSend", canSend},
            {"pending", pending},
            {"held", held},
            {"refused", refused},
            {"renamed", renamed},
            {"deduplicated", deduplicated},
            {"lastEvents", events}};
}

std::string AnalyticsReport::ToText() const {
    if (!present) return "Analytics has not started:\nit waits for the terms to be accepted.";
    std::string text = "Session " + std::to_string(sessionNumber) + ", " + Seconds(sessionSeconds) + " long\n";
    text += std::string("Events ") + (canSend ? "can be sent" : "wait") + "; pending " + std::to_string(pending) + ", held " +
            std::to_string(held) + "\n";
    text += "Refused " + std::to_string(refused) + ", renamed " + std::to_string(renamed) + ", deduplicated " +
            std::to_string(deduplicated) + "\n";
    // A heading is written whenever the endpoint changes, which gives one per endpoint only
    // because the events arrive grouped; an endpoint without events gets none.
    std::string endPoint;
    for (const Event& e : lastEvents) {
        if (e.endPoint != endPoint) {
            endPoint = e.endPoint;
            text += "\n" + endPoint + "\n";
        }
        text += "  " + e.name + "  (" + e.state + ")\n";
    }
    return text;
}

}  // namespace trayful
