#pragma once
// A platform's advertising identifier (Google's advertising ID, Apple's identifier for
// advertisers) and whether the player allows tracking with it. A valid identifier is cached in
// the key-value store under "CACHED ADVERTISING IDENTIFIER", so later launches need not ask the
// platform again.
//
// Main thread only. The platform's answer may arrive on another thread; the waiting operation
// always resumes on the main thread.
#include "engine/async/Task.h"
#include "engine/platform/ApplicationInfo.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace TModules::UserConsent {

class AAdvertisingIdentifier {
public:
    /// The all-zero identifier: no identifier.
    static constexpr std::string_view INVALID = "00000000-0000-0000-0000-000000000000";
    /// Store key of the cached identifier.
    static constexpr std::string_view PLAYER_PREFS_KEY = "CACHED ADVERTISING IDENTIFIER";

    virtual ~AAdvertisingIdentifier() = default;

    /// Whether the player allows tracking with the identifier.
    virtual bool isTrackingAllowed() const = 0;
    /// Asks the player for the tracking permission where the platform wants that; finishes when
    /// answered (at once where nothing is asked).
    virtual engine::Task<> RequestTrackingAuthorizationAsync() = 0;

    /// The cached identifier when it is valid (the platform is not asked); otherwise the
    /// platform's answer, which is cached whatever it is (INVALID and none included, so an invalid
    /// answer is asked for again next time). nullopt: the platform has no identifier at all.
    /// Without a key-value store nothing is cached (logged) and the platform is asked every time.
    engine::Task<std::optional<std::string>> GetAsync();

    /// False when the value is absent, empty, only white space, or INVALID; true otherwise. No
    /// other format check is made.
    static bool IsValid(std::optional<std::string_view> value);

    /// The provider of a platform: GAID on Android, IDFA on iOS.
    static std::unique_ptr<AAdvertisingIdentifier> ForPlatform(engine::RuntimePlatform platform);

protected:
    /// Asks the platform.
    virtual engine::Task<std::optional<std::string>> GetInternal() = 0;
};

}  // namespace TModules::UserConsent
