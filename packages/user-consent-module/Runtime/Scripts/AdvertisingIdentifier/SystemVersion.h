#pragma once
// A dotted version number of an operating system ("14.5", "16.4.1"), compared part by part. A
// missing build or revision part orders below any present one (14.5 < 14.5.0), as the platform's
// own version type does.
#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace TModules::UserConsent {

struct SystemVersion {
    int major = 0;
    int minor = 0;
    int build = -1;     ///< -1: absent
    int revision = -1;  ///< -1: absent

    /// "major.minor[.build[.revision]]", each part a non-negative decimal number; nullopt for
    /// anything else (a lone major number included).
    static std::optional<SystemVersion> Parse(std::string_view text);
    std::string ToString() const;

    auto operator<=>(const SystemVersion&) const = default;
};

}  // namespace TModules::UserConsent
