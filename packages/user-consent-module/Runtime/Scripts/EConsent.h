#pragma once
// The answer of a consent popup.
#include <cstdint>
#include <string>

namespace TModules::UserConsent {

enum class EConsent : int32_t {
    DENY = 0,    ///< the consent becomes false
    ACCEPT = 1,  ///< the consent becomes true
    CANCEL = 2,  ///< the consent is left as it is
};

/// True for DENY, ACCEPT and CANCEL.
bool IsDefined(EConsent consent);
/// The member's name ("DENY"), or the number as text for a value that is not a member.
std::string ToString(EConsent consent);

}  // namespace TModules::UserConsent
