#include "engine/serial/NumberText.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace engine {

namespace {

// Rewrites to_chars' shortest scientific form ("d.ddde+XX") in the notation described in the
// header; the digits themselves are never changed, so the result still round-trips.
std::string Format(std::string_view scientific) {
    std::string_view text = scientific;
    bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    size_t e = text.find('e');
    std::string_view mantissa = text.substr(0, e);
    int exponent = 0;
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);

    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;

    std::string out = negative ? "-" : "";
    if (exponent >= -5 && exponent < 15) {
        int pointAfter = exponent + 1;  // digits before the decimal point
        if (pointAfter <= 0) {
            out += "0.";
            out.append(static_cast<size_t>(-pointAfter), '0');
            out += digits;
        } else if (static_cast<size_t>(pointAfter) >= digits.size()) {
            out += digits;
            out.append(static_cast<size_t>(pointAfter) - digits.size(), '0');
        } else {
            out += digits.substr(0, static_cast<size_t>(pointAfter));
            out += '.';
            out += digits.substr(static_cast<size_t>(pointAfter));
        }
        return out;
    }
    out += digits.substr(0, 1);
    if (digits.size() > 1) {
        out += '.';
        out += digits.substr(1);
    }
    out += exponent < 0 ? "E-" : "E+";
    int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
    return out;
}

template <class F>
std::string ShortestTextOf(F value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    return Format(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

}  // namespace

std::string ShortestText(float value) { return ShortestTextOf(value); }
std::string ShortestText(double value) { return ShortestTextOf(value); }

double FloatAsShortestDouble(float value) {
    if (!std::isfinite(value)) return static_cast<double>(value);
    char buffer[64];
    auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    double shortest = 0;
    std::from_chars(buffer, written.ptr, shortest);  // locale-independent, unlike strtod
    // The float's shortest digits have at most nine significant figures, so the double nearest
    // to them narrows back to the same float; the check keeps that promise unconditional.
    return static_cast<float>(shortest) == value ? shortest : static_cast<double>(value);
}

}  // namespace engine
