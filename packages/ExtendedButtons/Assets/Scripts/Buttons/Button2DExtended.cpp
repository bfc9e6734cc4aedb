/*
 * Adds drag events to the 2D button, each raised straight from its handler with no base handler
 * run first.
 */
#include "packages/ExtendedButtons/Assets/Scripts/Buttons/Button2DExtended.h"

namespace ExtendedButtons {

void Button2DExtended::Init() {
    Button2D::Init();
    // Outside Button2D's once-only guard, so a drag event that was reset comes back on a later
    // call.
    CreateIfAbsent(onBeginDrag);
    CreateIfAbsent(onDrag);
    CreateIfAbsent(onEndDrag);
}

void Button2DExtended::OnBeginDrag(const engine::PointerEventData&) {
    if (interactable()) Raise(onBeginDrag);
}

void Button2DExtended::OnDrag(const engine::PointerEventData&) {
    if (interactable()) Raise(onDrag);
}

void Button2DExtended::OnEndDrag(const engine::PointerEventData&) {
    if (interactable()) Raise(onEndDrag);
}

}  // namespace ExtendedButtons
