/*
 * Converts progression milestones to their names and back; parsing compares against what ToString
 * returns, so each spelling is written in one place.
 */
#include "packages/analytics-module/Runtime/Core/EventTrackers/EProgressionEvent.h"

namespace TModules::Analytics {

std::string ToString(EProgressionEvent progressionEvent) {
    switch (progressionEvent) {
        case EProgressionEvent::D3PROGRESSION_TOP_5: return "D3PROGRESSION_TOP_5";
        case EProgressionEvent::D3PROGRESSION_TOP_20: return "D3PROGRESSION_TOP_20";
        case EProgressionEvent::D3PROGRESSION_TOP_50: return "D3PROGRESSION_TOP_50";
    }
    return std::to_string(static_cast<int32_t>(progressionEvent));
}

std::optional<EProgressionEvent> ParseProgressionEvent(std::string_view name) {
    // A new member must join this list as well as the switch above, or its name would not parse.
    // "3020" finds nothing, because ToString gives that member's name.
    for (EProgressionEvent member : {EProgressionEvent::D3PROGRESSION_TOP_5, EProgressionEvent::D3PROGRESSION_TOP_20,
                                     EProgressionEvent::D3PROGRESSION_TOP_50})
        if (ToString(member) == name) return member;
    return std::nullopt;
}

}  // namespace TModules::Analytics
