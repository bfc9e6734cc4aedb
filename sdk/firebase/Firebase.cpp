/*
 * Turns analytics calls into outbox rows and answers dependency checks from configuration. An
 * event becomes one compact JSON payload and goes to the outbox, which stores it later, so a true
 * result means accepted and not yet written. A check copies the configured behaviour under the
 * mutex and hands it to a thread of its own, which sleeps, then calls back. The environment is
 * read when the shared client is first made; after that only Configure changes the answers.
 */
#include "sdk/firebase/Firebase.h"

#include "engine/log/Log.h"
#include "sdk/outbox/PayloadJson.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace sdk::firebase {

namespace {

// Both directions of the name lookup walk this table, so a new enum member needs an entry here.
// Without one its name reads as "UnavailableOther" and its own name does not parse.
constexpr std::pair<DependencyStatus, std::string_view> kNames[] = {
    {DependencyStatus::Available, "Available"},
    {DependencyStatus::UnavailableDisabled, "UnavailableDisabled"},
    {DependencyStatus::UnavailableInvalid, "UnavailableInvalid"},
    {DependencyStatus::UnavailableMissing, "UnavailableMissing"},
    {DependencyStatus::UnavailablePermission, "UnavailablePermission"},
    {DependencyStatus::UnavailableUpdaterequired, "UnavailableUpdaterequired"},
    {DependencyStatus::UnavailableUpdating, "UnavailableUpdating"},
    {DependencyStatus::UnavailableOther, "UnavailableOther"},
};

}  // namespace

std::string_view DependencyStatusName(DependencyStatus status) {
    for (const auto& [s, name] : kNames)
        if (s == status) return name;
    // Reached only for a value that has no entry in the table.
    return "UnavailableOther";
}

std::optional<DependencyStatus> ParseDependencyStatus(std::string_view name) {
    for (const auto& [s, n] : kNames)
        if (n == name) return s;
    // The comparison is exact and case-sensitive: "available" gives nullopt, which lets the caller
    // tell a misspelling from a real UnavailableOther.
    return std::nullopt;
}

FirebaseClient& FirebaseClient::Instance() {
    // A function-local static is constructed once even when several threads arrive together, and
    // destroyed at normal program exit, which also waits for the checks and closes the outbox.
    static FirebaseClient client(OutboxFile("firebase"),
                                 FromEnvironment([](const char* name) { return std::getenv(name); }));
    return client;
}

FirebaseClient::FirebaseClient(const std::filesystem::path& outboxFile, Behaviour behaviour)
    : m_outbox(Outbox::Open(outboxFile)), m_behaviour(behaviour) {}

FirebaseClient::~FirebaseClient() { WaitForChecks(); }

FirebaseClient::Behaviour FirebaseClient::FromEnvironment(const Lookup& lookup) {
    Behaviour b;
    if (const char* status = lookup("TRAYFUL_FIREBASE_DEPENDENCIES")) {
        if (auto parsed = ParseDependencyStatus(status)) b.status = *parsed;
        else
            engine::Log::Error("Firebase: TRAYFUL_FIREBASE_DEPENDENCIES='" + std::string(status) +
                               "' is not a dependency status (Available, UnavailableMissing, ...); using Available");
    }
    if (const char* delay = lookup("TRAYFUL_FIREBASE_CHECK_DELAY_MS")) {
        const std::string_view text(delay);
        // from_chars leaves this value alone when it finds no number. "40" gives 0.04 seconds,
        // while "40ms" stops before the end of the text and "-1" is below zero, so both are logged
        // and the delay stays 0.
        long long ms = -1;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
        if (ec != std::errc() || end != text.data() + text.size() || ms < 0)
            engine::Log::Error("Firebase: TRAYFUL_FIREBASE_CHECK_DELAY_MS='" + std::string(text) +
                               "' is not a number of milliseconds; using 0");
        else
            b.delaySeconds = static_cast<double>(ms) / 1000.0;
    }
    return b;
}

void FirebaseClient::Configure(Behaviour behaviour) {
    std::lock_guard lock(m_mutex);
    m_behaviour = behaviour;
}

void FirebaseClient::CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done) {
    Behaviour b;
    {
        std::lock_guard lock(m_mutex);
        // The copy fixes the answer at the moment of the call: a Configure made during the delay
        // affects later checks only.
        b = m_behaviour;
    }
    m_answers.Start([b, done = std::move(done)] {
        if (b.delaySeconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(b.delaySeconds));
        // An empty callback is allowed; the thread then just sleeps and ends. The callback runs
        // without m_mutex held, so it may call Configure.
        if (done) done(b.status);
    });
}

void FirebaseClient::WaitForChecks() { m_answers.Wait(); }

bool FirebaseClient::LogEvent(std::string_view name, std::span<const Parameter> parameters) {
    // Made an object explicitly so that an event without parameters is written as {} and not as
    // null. When a name occurs twice, the later value replaces the earlier one in its place. JSON
    // has no NaN or infinity, so these become null.
    nlohmann::ordered_json params = nlohmann::ordered_json::object();
    for (const Parameter& p : parameters) {
        if (const double* number = std::get_if<double>(&p.value))
            params[p.name] = std::isfinite(*number) ? nlohmann::ordered_json(*number) : nlohmann::ordered_json(nullptr);
        else
            params[p.name] = std::get<std::string>(p.value);
    }
    const nlohmann::ordered_json payload = {{"name", std::string(name)}, {"params", params}};
    TraceServiceCall("firebase", "event", name);
    // Inside an event-id scope the row id is derived from the scope, so a second event under the
    // same id is dropped as a duplicate when stored, though this call still returns true. Outside
    // a scope the empty id makes Append create one.
    return m_outbox->Append("event", name, PayloadText(payload), OutboxEventIdScope::RowId("event")) !=
           AppendResult::Failed;
}

}  // namespace sdk::firebase
