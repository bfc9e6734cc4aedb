#pragma once
#include "packages/analytics-module/Runtime/Core/EventTrackers/AScriptableTracker.h"
#include "packages/analytics-module/Runtime/Core/UserData/EmptyUserData.h"

namespace TModules::Analytics {

/// A tracker that keeps no user data, used directly or as a base. Its empty record lives under
/// "NO_USER_DATA".
class NoUserDataScriptableTracker : public AScriptableTracker<EmptyUserData> {
public:
    static constexpr std::string_view PLAYER_PREFS_KEY = "NO_USER_DATA";
    std::string playerPrefsKey() const override { return std::string(PLAYER_PREFS_KEY); }

protected:
    void Initialize() override {}
};

}  // namespace TModules::Analytics
