#pragma once
// The parameterless event every extended button raises. An event is absent until its button's
// Init() creates it (Init runs when the button's object is awoken); raising an absent event does
// nothing. Add listeners only after Init: call Init() yourself on a button whose object has not
// been activated yet.
#include "engine/ui/UiEvent.h"

#include <optional>

namespace ExtendedButtons {

using ButtonEvent = std::optional<engine::UiEvent<>>;

/// Invokes the event's listeners; an absent event is skipped.
inline void Raise(ButtonEvent& event) {
    if (event) event->Invoke();
}

/// Creates the event when it is absent; an existing event keeps its listeners.
inline void CreateIfAbsent(ButtonEvent& event) {
    if (!event) event.emplace();
}

}  // namespace ExtendedButtons
