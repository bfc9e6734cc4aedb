/*
 * Converts version numbers between dotted text and their parts, with -1 standing for an absent
 * build or revision.
 */
#include "packages/user-consent-module/Runtime/Scripts/AdvertisingIdentifier/SystemVersion.h"

#include <charconv>
#include <vector>

namespace TModules::UserConsent {

std::optional<SystemVersion> SystemVersion::Parse(std::string_view text) {
    std::vector<int> parts;
    size_t start = 0;
    while (true) {
        const size_t dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // The empty check covers empty text, "14." and "14..5"; the size check turns away a fifth
        // part.
        if (part.empty() || parts.size() == 4) return std::nullopt;
        int value = 0;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        // from_chars stops at the first character that does not fit, so "5b" fails the end check;
        // a number too large for int fails through ec.
        if (ec != std::errc() || end != part.data() + part.size() || value < 0) return std::nullopt;
        parts.push_back(value);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (parts.size() < 2) return std::nullopt;
    SystemVersion v;
    v.major = parts[0];
    v.minor = parts[1];
    // For "14.5.1" build becomes 1 and revision stays -1.
    if (parts.size() > 2) v.build = parts[2];
    if (parts.size() > 3) v.revision = parts[3];
    return v;
}

std::string SystemVersion::ToString() const {
    std::string out = std::to_string(major) + "." + std::to_string(minor);
    if (build >= 0) out += "." + std::to_string(build);
    if (build >= 0 && revision >= 0) out += "." + std::to_string(revision);
    return out;
}

}  // namespace TModules::UserConsent
