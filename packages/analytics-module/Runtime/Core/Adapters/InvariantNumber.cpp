/*
 * Turns trimmed text into a double through std::from_chars, which pays no heed to the locale.
 */
#include "packages/analytics-module/Runtime/Core/Adapters/InvariantNumber.h"

#include <charconv>
#include <cmath>

namespace TModules::Analytics {

std::optional<double> ParseInvariantNumber(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    const size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(kSpace) - first + 1);
    // from_chars takes a minus sign but not a plus sign.
    if (text.front() == '+') {
        text.remove_prefix(1);
        // Without this test "+-5" would lose its plus sign and be read as -5.
        if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // The end test rejects leftovers, as in "12px", where reading stops after 12; from_chars also
    // accepts "inf" and "nan", which the finite test turns away.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace TModules::Analytics
