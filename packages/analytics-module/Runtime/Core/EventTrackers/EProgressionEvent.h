#pragma once
// Milestones the attribution service hears of at most once per installation. Only the member's
// name travels (as the event name); the numbers are never sent.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace TModules::Analytics {

enum class EProgressionEvent : int32_t {
    D3PROGRESSION_TOP_5 = 3005,
    D3PROGRESSION_TOP_20 = 3020,
    D3PROGRESSION_TOP_50 = 3050,
};

/// The member's name exactly as declared ("D3PROGRESSION_TOP_20"), or the number as text for a
/// value that is not a member.
std::string ToString(EProgressionEvent progressionEvent);
/// The member whose name is exactly `name` (case, no surrounding space, no numbers), if any.
std::optional<EProgressionEvent> ParseProgressionEvent(std::string_view name);

}  // namespace TModules::Analytics
