#pragma once
// The platform's advertising-identifier request, the way the engine offers it to the game: ask,
// and later receive (identifier, tracking enabled, error text) on a thread of the platform's own.
//
// This stand-in answers from configuration. By default it reads the environment once, at the
// first request:
//   TRAYFUL_ADVERTISING_ID           the identifier; unset means the platform has no support
//   TRAYFUL_AD_TRACKING              1 (default) or 0: whether the player allows ad tracking
//   TRAYFUL_ADVERTISING_ID_ERROR     non-empty: the request fails with this text
//   TRAYFUL_ADVERTISING_ID_DELAY_MS  wall-clock milliseconds before the answer (default 0)
// Tests and tools replace that with Configure().
#include <cstdint>
#include <functional>
#include <string>

namespace sdk::adid {

/// What the platform answers. Every field has the default of a device without support.
struct AdvertisingIdConfig {
    bool supported = false;       ///< false: every request is refused at once
    std::string identifier;       ///< handed to the callback as it is (may be empty)
    bool trackingEnabled = true;  ///< false: the player limits ad tracking
    std::string error;            ///< non-empty: the platform reports this failure
    double delaySeconds = 0;      ///< wall-clock seconds the answer thread waits first
    bool hold = false;            ///< answers wait for ReleaseHeldAnswers (tests that need the order)
};

class AdvertisingIdRequest {
public:
    /// (advertisingId, trackingEnabled, errorMsg); errorMsg is empty when there was no error.
    using Callback = std::function<void(std::string advertisingId, bool trackingEnabled, std::string errorMsg)>;
    /// Looks up one environment variable; nullptr when unset.
    using Lookup = std::function<const char*(const char* name)>;

    /// Starts a request. Returns false, and never calls back, when the platform does not support
    /// it; otherwise calls `callback` exactly once, from a thread of its own. Thread-safe.
    static bool RequestAdvertisingIdentifierAsync(Callback callback);

    /// Replaces the configuration from now on, and releases held answers. Thread-safe.
    static void Configure(AdvertisingIdConfig config);
    /// Drops a configuration set with Configure: the next request reads the environment again.
    /// Releases held answers.
    static void UseEnvironment();
    /// Lets every held answer go on.
    static void ReleaseHeldAnswers();
    /// The configuration the variables above give. A TRAYFUL_AD_TRACKING or delay that does not
    /// read is logged (one line naming the variable and its value) and counts as tracking off,
    /// respectively no delay.
    static AdvertisingIdConfig FromEnvironment(const Lookup& lookup);
    /// The configuration the next request answers from.
    static AdvertisingIdConfig Current();
    /// Requests started since the process began, refused ones included.
    static int64_t RequestCount();
    /// Blocks until every answer started so far has been delivered (tests, shutdown); release
    /// held answers first.
    static void WaitForAnswers();
};

}  // namespace sdk::adid
