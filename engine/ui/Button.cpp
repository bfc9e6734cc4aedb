/*
 * Turns pointer callbacks into an inside flag and a down flag, from which state() derives the look
 * and RefreshTint() sends the matching tint to the graphic. Code that changes a flag refreshes the
 * tint afterwards, so the two stay in step. Clicks don't read these flags: matching press and
 * release is left to the caller.
 */
#include "engine/ui/Button.h"

#include "engine/core/GameObject.h"

namespace engine {

void Button::SetInteractable(bool on) {
    if (m_interactable == on) return;
    m_interactable = on;
    if (!on) m_pointerDown = false;
    RefreshTint();
}

ButtonState Button::state() const {
    if (!m_interactable) return ButtonState::Disabled;
    // Needs both flags: sliding off a held button shows Normal, and sliding back shows Pressed
    // again.
    if (m_pointerDown && m_pointerInside) return ButtonState::Pressed;
    if (m_pointerInside) return ButtonState::Highlighted;
    return ButtonState::Normal;
}

Graphic* Button::target() const {
    if (Graphic* g = targetGraphic.Get()) return g;
    return gameObject().GetComponent<Graphic>();
}

void Button::RefreshTint() {
    Graphic* g = target();
    if (!g) return;
    switch (state()) {
        case ButtonState::Normal: g->SetTint(colors.normal); break;
        case ButtonState::Highlighted: g->SetTint(colors.highlighted); break;
        case ButtonState::Pressed: g->SetTint(colors.pressed); break;
        case ButtonState::Disabled: g->SetTint(colors.disabled); break;
    }
}

void Button::OnPointerEnter(const PointerEventData&) {
    m_pointerInside = true;
    RefreshTint();
}

void Button::OnPointerExit(const PointerEventData&) {
    m_pointerInside = false;
    RefreshTint();
}

void Button::OnPointerDown(const PointerEventData&) {
    if (!m_interactable) return;
    m_pointerDown = true;
    RefreshTint();
}

void Button::OnPointerUp(const PointerEventData&) {
    m_pointerDown = false;
    RefreshTint();
}

void Button::OnPointerClick(const PointerEventData&) {
    if (!m_interactable || !isActiveAndEnabled()) return;
    onClick.Invoke();
}

// Empty, yet implementing the drag interfaces makes an interactable button the nearest drag
// handler for a press on it, so a parent's drag handler doesn't take the drag and cancel the
// click.
void Button::OnBeginDrag(const PointerEventData&) {}
void Button::OnDrag(const PointerEventData&) {}
void Button::OnEndDrag(const PointerEventData&) {}

void Button::OnEnable() { RefreshTint(); }

void Button::OnDisable() {
    // A hidden popup must come back unpressed and unhovered.
    m_pointerInside = false;
    m_pointerDown = false;
    RefreshTint();
}

}  // namespace engine
