#include "packages/ExtendedButtons/Assets/Scripts/Buttons/Button2D.h"

namespace ExtendedButtons {

void Button2D::Init() {
    if (isInit) return;
    isInit = true;
    CreateIfAbsent(onEnter);
    CreateIfAbsent(onDown);
    CreateIfAbsent(onUp);
    CreateIfAbsent(onExit);
}

void Button2D::Awake() { Init(); }

// Only the button's own flag counts: the base handler runs first so the tint is already updated
// when the listeners run.
void Button2D::OnPointerEnter(const engine::PointerEventData& e) {
    if (!interactable()) return;
    engine::Button::OnPointerEnter(e);
    Raise(onEnter);
}

void Button2D::OnPointerExit(const engine::PointerEventData& e) {
    if (!interactable()) return;
    engine::Button::OnPointerExit(e);
    Raise(onExit);
}

void Button2D::OnPointerDown(const engine::PointerEventData& e) {
    if (!interactable()) return;
    engine::Button::OnPointerDown(e);
    Raise(onDown);
}

void Button2D::OnPointerUp(const engine::PointerEventData& e) {
    if (!interactable()) return;
    engine::Button::OnPointerUp(e);
    Raise(onUp);
}

}  // namespace ExtendedButtons
