#pragma once
// The mobile-analytics service's client: a dependency check that answers from a thread of its
// own, and events with typed parameters kept in its outbox ("firebase.sqlite").
//
// The check's answer comes from configuration. Instance() reads the environment once:
//   TRAYFUL_FIREBASE_DEPENDENCIES        a DependencyStatus name ("Available", the default, or
//                                        "UnavailableMissing", ...)
//   TRAYFUL_FIREBASE_CHECK_DELAY_MS      wall-clock milliseconds before the answer (default 0)
// Tests replace that with Configure().
#include "sdk/outbox/ClientThreads.h"
#include "sdk/outbox/Outbox.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

namespace sdk::firebase {

enum class DependencyStatus {
    Available,
    UnavailableDisabled,
    UnavailableInvalid,
    UnavailableMissing,
    UnavailablePermission,
    UnavailableUpdaterequired,
    UnavailableUpdating,
    UnavailableOther,
};

/// The member's name ("Available", "UnavailableMissing", ...).
std::string_view DependencyStatusName(DependencyStatus status);
/// The member named exactly `name`, if any.
std::optional<DependencyStatus> ParseDependencyStatus(std::string_view name);

/// One event parameter: a name with a text or a number.
struct Parameter {
    std::string name;
    std::variant<std::string, double> value;
    bool operator==(const Parameter&) const = default;
};

/// The calls the mobile-analytics adapter makes. Main thread.
class IFirebaseClient {
public:
    virtual ~IFirebaseClient() = default;
    /// Checks (and would fix) what the service needs on the device; `done` is called once, from
    /// a thread of the client's own.
    virtual void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done) = 0;
    /// Hands one event to the outbox (durable after Flush). True when handed over.
    virtual bool LogEvent(std::string_view name, std::span<const Parameter> parameters) = 0;
    /// Blocks until every row handed to the outbox so far is in its file. False when a write
    /// failed (logged).
    virtual bool Flush() { return true; }
};

/// How the stand-in's dependency check answers.
struct DependencyCheckBehaviour {
    DependencyStatus status = DependencyStatus::Available;
    double delaySeconds = 0;  ///< wall-clock seconds before the answer
};

class FirebaseClient : public IFirebaseClient {
public:
    using Lookup = std::function<const char*(const char* name)>;

    using Behaviour = DependencyCheckBehaviour;

    /// The shared client: outbox sdk::OutboxFile("firebase"), behaviour from the
    /// environment. Made on first use.
    static FirebaseClient& Instance();
    explicit FirebaseClient(const std::filesystem::path& outboxFile, Behaviour behaviour = {});
    /// Waits for the answer threads.
    ~FirebaseClient() override;
    FirebaseClient(const FirebaseClient&) = delete;
    FirebaseClient& operator=(const FirebaseClient&) = delete;

    void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done) override;
    bool LogEvent(std::string_view name, std::span<const Parameter> parameters) override;
    bool Flush() override { return m_outbox->WaitStored(); }

    /// Replaces the answer of later checks. Thread-safe.
    void Configure(Behaviour behaviour);
    /// The behaviour the variables above give; an unreadable value is logged (one line naming
    /// the variable) and the default kept.
    static Behaviour FromEnvironment(const Lookup& lookup);
    /// Blocks until every check started so far has answered.
    void WaitForChecks();

    Outbox& outbox() { return *m_outbox; }

private:
    std::unique_ptr<Outbox> m_outbox;
    std::mutex m_mutex;
    Behaviour m_behaviour;
    ClientThreads m_answers;  // last: joined before the rest goes
};

}  // namespace sdk::firebase
