#pragma once
// Names of the events the analytics module sends itself. Other trackers compare incoming event
// names against them (to add data to the session events, say).
#include <string_view>

namespace TModules::Analytics {

struct AnalyticsEvents {
    static constexpr std::string_view LAUNCH_FIRST_TIME = "LAUNCH_FIRST_TIME";
    static constexpr std::string_view LAUNCH_SESSION_STARTED = "LAUNCH_SESSION_STARTED";
    static constexpr std::string_view LAUNCH_SESSION_COMPLETED = "LAUNCH_SESSION_COMPLETED";
    static constexpr std::string_view INSTALL_PARAMETERS_RECEIVED = "INSTALL_PARAMETERS_RECEIVED";
};

}  // namespace TModules::Analytics
