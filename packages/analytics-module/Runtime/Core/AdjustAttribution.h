#pragma once
// One attribution of the install as the attribution service reports it: which network,
// campaign, ad group and creative brought the player. Absent fields are empty.
#include <optional>
#include <string>

namespace TModules::Analytics {

struct AdjustAttribution {
    std::optional<std::string> adid;
    std::optional<std::string> network;
    std::optional<std::string> adgroup;
    std::optional<std::string> campaign;
    std::optional<std::string> creative;
    std::optional<std::string> clickLabel;
    std::optional<std::string> trackerName;
    std::optional<std::string> trackerToken;
    std::optional<std::string> costType;
    std::optional<double> costAmount;
    std::optional<std::string> costCurrency;
};

}  // namespace TModules::Analytics
