#pragma once
// The mobile-analytics service switched on. Until the client's dependency check answers, events
// wait in memory (converted when tracked); when it answers "Available" they are sent in order,
// otherwise they and every later event are dropped for the rest of the run.
//
// Names: the service takes event and parameter names of 1 to 40 characters from [A-Za-z0-9_]
// that begin with a letter. Spaces in parameter names become "_"; any other character outside
// the set also becomes "_" and longer names are cut to 40; a name that does not begin with a
// letter (or is empty) is dropped with its parameter or event. Each name changed or dropped is
// logged once per run.
#include "engine/async/Task.h"
#include "packages/analytics-module/Runtime/Core/Adapters/FirebaseEventCache.h"
#include "packages/analytics-module/Runtime/Core/Adapters/IFirebaseAdapter.h"
#include "sdk/firebase/Firebase.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TModules::Analytics {

class FirebaseAdapterEnabled : public IFirebaseAdapter {
public:
    using Parameters = std::shared_ptr<const std::vector<sdk::firebase::Parameter>>;

    /// Creates the empty cache and takes the shared empty parameter array. `client` null: the
    /// shared FirebaseClient.
    explicit FirebaseAdapterEnabled(sdk::firebase::IFirebaseClient* client = nullptr);
    /// Events still cached are dropped; a later answer of the check is ignored.
    ~FirebaseAdapterEnabled() override;
    FirebaseAdapterEnabled(const FirebaseAdapterEnabled&) = delete;
    FirebaseAdapterEnabled& operator=(const FirebaseAdapterEnabled&) = delete;

    /// Logs "Initialize Firebase" and starts the dependency check; its answer is taken on the
    /// main thread: "Firebase dependencies OK" and the cache sent, or the error line
    /// "Could not resolve all Firebase dependencies: <status>".
    void Initialize() override;
    /// Not yet known: converted and cached. Available: converted and sent. Otherwise dropped.
    void TrackEvent(std::string_view eventName, const engine::ValueDictionary* eventData) override;
    /// False while events wait for the dependency check (they are in memory only).
    bool Flush() override;

    /// The event data as the service's parameters, in the map's order: names with spaces as "_"
    /// (and fixed as above), none as the text "__ANALYTICS_MODULE_NULL_VALUE", values whose fixed
    /// text form reads as a number as doubles, every other value as its text. No data: the shared
    /// empty array.
    Parameters ConvertEventData_Firebase(const engine::ValueDictionary* eventData);
    /// Checks one name and reports its first problem as an error, without the module's header:
    /// "<name> doesn't match Firebase Parameters rule!\n - <reason>". True when it is valid.
    static bool ValidateFirebaseParamName(std::string_view paramName);

    /// The class-wide readiness: nothing until the first check answered.
    static std::optional<bool> hasDependenciesOk() { return m_hasDependenciesOk; }
    /// Events waiting for the check, oldest first.
    const std::vector<FirebaseEventCache>& eventsToTrack() const;

    struct State;

private:
    static engine::Task<> AwaitDependencies(std::shared_ptr<State> state);
    // The name the service gets, or nothing when it must be dropped; logs a change once per name.
    std::optional<std::string> ServiceName(std::string_view name, std::string_view what);

    static inline std::optional<bool> m_hasDependenciesOk;
    std::shared_ptr<State> m_state;
    Parameters m_firebaseEmptyList;
    engine::Task<> m_check;
    friend struct FirebaseAdapterTestAccess;
};

}  // namespace TModules::Analytics
