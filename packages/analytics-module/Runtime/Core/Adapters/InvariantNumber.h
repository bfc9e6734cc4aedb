#pragma once
// Numbers read from text the same way on every device, whatever its language settings.
#include <optional>
#include <string_view>

namespace TModules::Analytics {

/// The finite double `text` spells in the fixed form the module writes numbers in: surrounding
/// white space, one leading sign, a decimal point ('.') and an exponent allowed; no group
/// separators, no "NaN" or "Infinity". Nothing for any other text.
std::optional<double> ParseInvariantNumber(std::string_view text);

}  // namespace TModules::Analytics
