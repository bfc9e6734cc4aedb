/*
 * Checks and names consent answers, including numbers cast to the enum that match no member.
 */
#include "packages/user-consent-module/Runtime/Scripts/EConsent.h"

namespace TModules::UserConsent {

bool IsDefined(EConsent consent) {
    return consent == EConsent::DENY || consent == EConsent::ACCEPT || consent == EConsent::CANCEL;
}

std::string ToString(EConsent consent) {
    switch (consent) {
        case EConsent::DENY: return "DENY";
        case EConsent::ACCEPT: return "ACCEPT";
        case EConsent::CANCEL: return "CANCEL";
    }
    // Reached only by a value outside the enum: 7 gives "7".
    return std::to_string(static_cast<int32_t>(consent));
}

}  // namespace TModules::UserConsent
