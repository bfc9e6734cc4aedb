/*
 * Tells members of the endpoint enum from other numbers and names them, which matters because an
 * enum cast from a stored integer can hold a value such as 1.
 */
#include "packages/analytics-module/Runtime/Core/EventTrackers/ETrackingEndpoint.h"

namespace TModules::Analytics {

bool IsDefined(ETrackingEndpoint endPoint) {
    switch (endPoint) {
        case ETrackingEndpoint::AMPLITUDE:
        case ETrackingEndpoint::FIREBASE:
        case ETrackingEndpoint::ADJUST: return true;
    }
    return false;
}

std::string ToString(ETrackingEndpoint endPoint) {
    switch (endPoint) {
        case ETrackingEndpoint::AMPLITUDE: return "AMPLITUDE";
        case ETrackingEndpoint::FIREBASE: return "FIREBASE";
        case ETrackingEndpoint::ADJUST: return "ADJUST";
    }
    // Reached only by non-members: 1 becomes "1".
    return std::to_string(static_cast<int32_t>(endPoint));
}

}  // namespace TModules::Analytics
