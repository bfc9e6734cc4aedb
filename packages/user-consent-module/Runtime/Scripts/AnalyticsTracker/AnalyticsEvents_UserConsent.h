#pragma once
// Names of the events the consent module sends.
#include <string_view>

namespace TModules::UserConsent {

struct AnalyticsEvents_UserConsent {
    static constexpr std::string_view POPUP_SCREEN_SHOWN = "POPUP_SCREEN_SHOWN";
    static constexpr std::string_view POPUP_SCREEN_CLICKED = "POPUP_SCREEN_CLICKED";
};

}  // namespace TModules::UserConsent
