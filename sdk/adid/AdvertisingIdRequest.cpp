/*
 * Answers advertising-identifier requests from a configuration instead of a real platform. A
 * request takes its own copy of the configuration, is refused at once if that is unsupported, and
 * otherwise hands the copy to an answer thread that waits for a release if held, then sleeps for
 * the delay, then calls back. A configuration set by Configure takes precedence over the
 * environment, which is read once and cached. One process-wide State is shared by callers and
 * answer threads.
 */
#include "sdk/adid/AdvertisingIdRequest.h"

#include "engine/log/Log.h"
#include "engine/log/Trace.h"
#include "sdk/adid/AnswerThreads.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

namespace sdk::adid {

namespace {

// The mutex guards everything here except the request counter, which is atomic so that it can be
// bumped and read without the lock.
struct State {
    std::mutex mutex;
    std::optional<AdvertisingIdConfig> configured;   // set by Configure
    std::optional<AdvertisingIdConfig> environment;  // read at the first request that needs it
    std::atomic<int64_t> requests{0};
    std::condition_variable released;
    uint64_t releases = 0;  // bumped by every release; a held answer waits for a bump
};

State& Shared() {
    static State state;
    return state;
}

// Returns a copy, so a later Configure does not alter an answer already under way. FromEnvironment
// runs with the mutex held, so it must not come back to Resolve.
AdvertisingIdConfig Resolve(State& s) {
    std::lock_guard lock(s.mutex);
    if (s.configured) return *s.configured;
    if (!s.environment) s.environment = AdvertisingIdRequest::FromEnvironment([](const char* name) { return std::getenv(name); });
    return *s.environment;
}

}  // namespace

bool AdvertisingIdRequest::RequestAdvertisingIdentifierAsync(Callback callback) {
    State& s = Shared();
    s.requests.fetch_add(1);
    AdvertisingIdConfig config = Resolve(s);
    engine::Trace::Emit("advertising_id_request",
                        {{"supported", config.supported}, {"trackingEnabled", config.trackingEnabled}, {"error", !config.error.empty()}});
    if (!config.supported) return false;
    uint64_t releasesAtStart = 0;
    {
        // Noted before the thread starts, so a release that beats the thread to its wait is not
        // lost: noted 4, bumped to 5, and the wait sees 5 != 4 and passes straight through.
        std::lock_guard lock(s.mutex);
        releasesAtStart = s.releases;
    }
    AnswerThreads::Start([config = std::move(config), callback = std::move(callback), releasesAtStart] {
        if (config.hold) {
            State& held = Shared();
            // The lock ends with this block. The sleep and the callback run without it, so a
            // callback may itself call Configure or start another request.
            std::unique_lock lock(held.mutex);
            held.released.wait(lock, [&] { return held.releases != releasesAtStart; });
        }
        if (config.delaySeconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(config.delaySeconds));
        if (callback) callback(config.identifier, config.trackingEnabled, config.error);
    });
    return true;
}

void AdvertisingIdRequest::Configure(AdvertisingIdConfig config) {
    State& s = Shared();
    {
        std::lock_guard lock(s.mutex);
        s.configured = std::move(config);
    }
    // Called after the lock's scope has closed, because ReleaseHeldAnswers takes the same
    // non-recursive mutex. The answers it frees still carry their old configuration.
    ReleaseHeldAnswers();
}

void AdvertisingIdRequest::UseEnvironment() {
    State& s = Shared();
    {
        std::lock_guard lock(s.mutex);
        s.configured.reset();
        s.environment.reset();
    }
    ReleaseHeldAnswers();
}

void AdvertisingIdRequest::ReleaseHeldAnswers() {
    State& s = Shared();
    {
        std::lock_guard lock(s.mutex);
        // Bumped under the mutex, so a waiter can't miss the change between testing its condition
        // and going to sleep.
        ++s.releases;
    }
    s.released.notify_all();
}

AdvertisingIdConfig AdvertisingIdRequest::FromEnvironment(const Lookup& lookup) {
    AdvertisingIdConfig config;
    const char* id = lookup("TRAYFUL_ADVERTISING_ID");
    // Without an identifier variable the others are not even read. A variable that is set but
    // empty still means supported.
    if (!id) return config;
    config.supported = true;
    config.identifier = id;
    if (const char* tracking = lookup("TRAYFUL_AD_TRACKING")) {
        const std::string_view text(tracking);
        if (text == "1") {
            config.trackingEnabled = true;
        } else if (text == "0") {
            config.trackingEnabled = false;
        } else {
            // Unreadable consent to tracking must not turn into tracking.
            engine::Log::Error("environment TRAYFUL_AD_TRACKING='" + std::string(text) +
                               "': expected 0 or 1; ad tracking counts as off");
            config.trackingEnabled = false;
        }
    }
    if (const char* error = lookup("TRAYFUL_ADVERTISING_ID_ERROR")) config.error = error;
    if (const char* delay = lookup("TRAYFUL_ADVERTISING_ID_DELAY_MS")) {
        const std::string_view text(delay);
        double ms = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
        // The whole text must be a number, so "250ms" is rejected while "250" gives 0.25 seconds.
        // Writing !(ms >= 0) also catches NaN, which would pass a test for ms < 0.
        if (ec != std::errc() || end != text.data() + text.size() || !(ms >= 0) || ms > 3.6e6) {
            engine::Log::Error("environment TRAYFUL_ADVERTISING_ID_DELAY_MS='" + std::string(text) +
                               "': expected milliseconds from 0 to 3600000; the answer comes without delay");
        } else {
            config.delaySeconds = ms / 1000.0;
        }
    }
    return config;
}

AdvertisingIdConfig AdvertisingIdRequest::Current() { return Resolve(Shared()); }

int64_t AdvertisingIdRequest::RequestCount() { return Shared().requests.load(); }

void AdvertisingIdRequest::WaitForAnswers() { AnswerThreads::Wait(); }

}  // namespace sdk::adid
