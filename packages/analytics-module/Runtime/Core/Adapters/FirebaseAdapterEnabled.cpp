/*
 * Sends events to the Firebase client once its dependency check has succeeded, with names and
 * values fitted to the service's rules. Initialize starts the check, and AwaitDependencies takes
 * the answer. Until then TrackEvent caches converted events in State; success replays them in
 * order, while failure makes later events refused. State is shared with the waiting task, so it
 * can outlive the adapter.
 */
#include "packages/analytics-module/Runtime/Core/Adapters/FirebaseAdapterEnabled.h"

#include "packages/analytics-module/Runtime/Core/AnalyticsInspector.h"

#include "engine/async/TaskCompletionSource.h"
#include "engine/log/Log.h"
#include "packages/analytics-debug/AnalyticsDebug.h"
#include "packages/analytics-module/Runtime/Core/Adapters/InvariantNumber.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsModule.h"
#include "sdk/outbox/Outbox.h"

#include <algorithm>
#include <set>

namespace TModules::Analytics {

namespace {

// Counted in bytes. The messages in ValidateFirebaseParamName spell out the 40, so both have to
// change together.
constexpr size_t kMaxNameLength = 40;

// Plain comparisons do not depend on the locale, and the bytes of a non-ASCII UTF-8 character fail
// them.
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNameCharacter(char c) { return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_'; }

// One immutable list for all adapters, made on first use, so events without data need no
// allocation and still get a non-null pointer.
const std::shared_ptr<const std::vector<sdk::firebase::Parameter>>& SharedEmptyList() {
    static const auto empty = std::make_shared<const std::vector<sdk::firebase::Parameter>>();
    return empty;
}

}  // namespace

struct FirebaseAdapterEnabled::State {
    sdk::firebase::IFirebaseClient* client = nullptr;
    std::vector<FirebaseEventCache> eventsToTrack;
    engine::TaskCompletionSource<sdk::firebase::DependencyStatus> answer;
    // Names already reported, prefixed with their kind, so each problem is logged once per adapter
    // rather than with every event.
    std::set<std::string, std::less<>> reportedNames;
    bool stopped = false;
};

FirebaseAdapterEnabled::FirebaseAdapterEnabled(sdk::firebase::IFirebaseClient* client)
    : m_state(std::make_shared<State>()), m_firebaseEmptyList(SharedEmptyList()) {
    m_state->client = client ? client : &sdk::firebase::FirebaseClient::Instance();
}

FirebaseAdapterEnabled::~FirebaseAdapterEnabled() { m_state->stopped = true; }

const std::vector<FirebaseEventCache>& FirebaseAdapterEnabled::eventsToTrack() const { return m_state->eventsToTrack; }

void FirebaseAdapterEnabled::Initialize() {
    ANALYTICS_DEBUG_LOG("Initialize Firebase");
    engine::TaskCompletionSource<sdk::firebase::DependencyStatus> answer = m_state->answer;
    // The task is already waiting before the check starts. The callback holds a copy of the
    // completion and not the adapter, so a late answer does not touch a destroyed one.
    m_check = AwaitDependencies(m_state);
    m_state->client->CheckAndFixDependenciesAsync(
        [answer](sdk::firebase::DependencyStatus status) mutable { answer.TrySetResult(status); });
}

engine::Task<> FirebaseAdapterEnabled::AwaitDependencies(std::shared_ptr<State> state) {
    const sdk::firebase::DependencyStatus status = co_await state->answer;
    // Comes before any use of a member: after destruction only the State held by this task is
    // still valid.
    if (state->stopped) co_return;
    if (status == sdk::firebase::DependencyStatus::Available) {
        ANALYTICS_DEBUG_LOG("Firebase dependencies OK");
        m_hasDependenciesOk = true;
        // Moved out first, so the loop walks a list that nothing else can change. The clear that
        // follows makes the moved-from vector surely empty, which Flush relies on.
        std::vector<FirebaseEventCache> cached = std::move(state->eventsToTrack);
        state->eventsToTrack.clear();
        for (const FirebaseEventCache& event : cached) {
            // The event keeps the pipeline id it was tracked under, so the client still dedupes it.
            const sdk::OutboxEventIdScope scope(event.eventId);
            state->client->LogEvent(event.eventName, *event.parameters);
        }
    } else {
        engine::Log::Error("Could not resolve all Firebase dependencies: " +
                           std::string(sdk::firebase::DependencyStatusName(status)));
        m_hasDependenciesOk = false;
    }
}

void FirebaseAdapterEnabled::TrackEvent(std::string_view eventName, const engine::ValueDictionary* eventData) {
    // True only after a failed check. While the answer is still open this test is false and the
    // event goes on to the cache below.
    if (m_hasDependenciesOk == false) {
        AnalyticsInspector::NoteRefused();
        return;
    }
    std::optional<std::string> name = ServiceName(eventName, "event");
    if (!name) {
        AnalyticsInspector::NoteRefused();
        return;
    }
    if (*name != eventName) AnalyticsInspector::NoteRenamed();
    // Converted right away, so a cached event keeps the values it had when it was tracked,
    // whatever the caller does with the dictionary.
    Parameters parameters = ConvertEventData_Firebase(eventData);
    if (!m_hasDependenciesOk) {
        // The current pipeline id is copied along, because its scope will have ended by the time
        // of the replay.
        m_state->eventsToTrack.push_back({std::move(*name), std::move(parameters), std::string(sdk::OutboxEventIdScope::Current())});
        return;
    }
    m_state->client->LogEvent(*name, *parameters);
}

bool FirebaseAdapterEnabled::Flush() {
    // The client is flushed in any case; the result is still false while events wait for the
    // dependency check.
    const bool client = m_state->client->Flush();
    return client && m_state->eventsToTrack.empty();
}

FirebaseAdapterEnabled::Parameters FirebaseAdapterEnabled::ConvertEventData_Firebase(const engine::ValueDictionary* eventData) {
    if (!eventData || eventData->Empty()) return m_firebaseEmptyList;
    auto parameters = std::make_shared<std::vector<sdk::firebase::Parameter>>();
    parameters->reserve(eventData->Count());
    for (const auto& entry : *eventData) {
        std::string spaced = entry.key;
        // Done before ServiceName, so "item id" becomes "item_id" without a warning. The
        // comparison with the original key below still notes it as renamed.
        std::replace(spaced.begin(), spaced.end(), ' ', '_');
        std::optional<std::string> name = ServiceName(spaced, "parameter");
        if (!name || *name != entry.key) AnalyticsInspector::NoteRenamed();
        if (!name) continue;
        // "item id" and "item_id" both end up as "item_id"; the first entry wins.
        if (std::any_of(parameters->begin(), parameters->end(), [&](const auto& p) { return p.name == *name; })) {
            if (m_state->reportedNames.insert("parameter twice:" + *name).second)
                ANALYTICS_DEBUG_LOG_WARNING_FORMAT("Firebase parameter {0} occurs twice after renaming; the second was dropped",
                                                   *name);
            continue;
        }
        if (entry.value.IsNone()) {
            parameters->push_back({std::move(*name), std::string(AnalyticsModule::STRING_NULL_VALUE)});
            continue;
        }
        std::string text = engine::ToText(entry.value);
        // The choice goes by the text form, so a string value "12" is sent as the number 12, while
        // "12a" stays text.
        if (std::optional<double> number = ParseInvariantNumber(text))
            parameters->push_back({std::move(*name), *number});
        else
            parameters->push_back({std::move(*name), std::move(text)});
    }
    return parameters;
}

// Returns a valid name unchanged and repairs one that starts with a letter: "level-up!" becomes
// "level_up_", and 41 letters are cut to 40. An empty name or one like "1st" gives nullopt, and
// the caller drops it.
std::optional<std::string> FirebaseAdapterEnabled::ServiceName(std::string_view name, std::string_view what) {
    const bool valid = !name.empty() && name.size() <= kMaxNameLength && IsAsciiLetter(name.front()) &&
                       std::all_of(name.begin(), name.end(), IsNameCharacter);
    if (valid) return std::string(name);
    std::optional<std::string> fixed;
    if (!name.empty() && IsAsciiLetter(name.front())) {
        fixed = std::string(name.substr(0, kMaxNameLength));
        for (char& c : *fixed)
            if (!IsNameCharacter(c)) c = '_';
    }
    const std::string key = std::string(what) + ":" + std::string(name);
    if (m_state->reportedNames.insert(key).second) {
        // Called only for its error log, which states the broken rule; the result is not needed
        // here.
        ValidateFirebaseParamName(name);
        if (fixed)
            ANALYTICS_DEBUG_LOG_WARNING_FORMAT("Firebase {0} \"{1}\" is sent as \"{2}\"", what, name, *fixed);
        else
            ANALYTICS_DEBUG_LOG_WARNING_FORMAT("Firebase {0} \"{1}\" is dropped", what, name);
    }
    return fixed;
}

bool FirebaseAdapterEnabled::ValidateFirebaseParamName(std::string_view paramName) {
    std::string reason;
    // The empty test has to come first, as front() on an empty view is undefined. Only the first
    // broken rule is reported: a 50-character name with a hyphen gets the character message, not
    // the length one.
    if (paramName.empty())
        reason = "Length has to be between 1 and 40";
    else if (!IsAsciiLetter(paramName.front()))
        reason = "First character (" + std::string(1, paramName.front()) + ") must match [a-zA-Z] rule";
    else if (!std::all_of(paramName.begin(), paramName.end(), IsNameCharacter))
        reason = "Must match [a-zA-Z0-9] rule";
    else if (paramName.size() > kMaxNameLength)
        reason = "Length has to be between 1 and 40";
    if (reason.empty()) return true;
    engine::Log::Error(std::string(paramName) + " doesn't match Firebase Parameters rule!\n - " + reason);
    return false;
}

}  // namespace TModules::Analytics
