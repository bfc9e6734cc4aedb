#pragma once
// Where an analytics event is delivered.
#include <cstdint>
#include <string>

namespace TModules::Analytics {

/// The numbers are persisted with queued events; 1 is not a member.
enum class ETrackingEndpoint : int32_t {
    AMPLITUDE = 0,  ///< the only endpoint that also receives the merged user data
    FIREBASE = 2,
    ADJUST = 3,
};

/// True for AMPLITUDE, FIREBASE and ADJUST.
bool IsDefined(ETrackingEndpoint endPoint);
/// The member's name ("AMPLITUDE"), or the number as text for a value that is not a member.
std::string ToString(ETrackingEndpoint endPoint);

}  // namespace TModules::Analytics
