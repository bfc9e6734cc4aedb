#pragma once
// A clickable UI element: interactable flag, click event, colour-tint states on its target
// graphic, and pointer handlers a derived button can override (call the base to keep the tint
// and the click).
#include "engine/core/Component.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerHandlers.h"
#include "engine/ui/UiEvent.h"

namespace engine {

/// Tints multiplied into the target graphic's colour in each state (applied at once, no fade).
struct ColorBlock {
    Vec4 normal{1, 1, 1, 1};
    Vec4 highlighted{0.96f, 0.96f, 0.96f, 1};
    Vec4 pressed{0.78f, 0.78f, 0.78f, 1};
    Vec4 disabled{0.78f, 0.78f, 0.78f, 0.5f};

    template <class V>
    void Fields(V& v) {
        v("normal", normal);
        v("highlighted", highlighted);
        v("pressed", pressed);
        v("disabled", disabled);
    }
};

enum class ButtonState { Normal, Highlighted, Pressed, Disabled };

/// The button's element takes pointer input over its whole rectangle while interactable, even
/// without a graphic. A non-interactable button gets no pointer events and no click; its graphic,
/// when a raycast target, still stops the pointer from reaching what lies beneath.
class Button : public Component,
               public IPointerEnterHandler,
               public IPointerExitHandler,
               public IPointerDownHandler,
               public IPointerUpHandler,
               public IPointerClickHandler,
               public IBeginDragHandler,
               public IDragHandler,
               public IEndDragHandler {
    ENGINE_COMPONENT(Button)
public:
    /// Runs on a click while interactable. Not copied when the button is cloned.
    UiEvent<> onClick;
    ColorBlock colors;
    /// Graphic the tint goes to; empty: the first Graphic on this object.
    Ref<Graphic> targetGraphic;

    bool interactable() const { return m_interactable; }
    /// Switching off also forgets a press in progress (no click will follow).
    void SetInteractable(bool on);
    ButtonState state() const;
    bool isPointerInside() const { return m_pointerInside; }
    bool isPointerDown() const { return m_pointerDown; }
    /// The graphic being tinted, or nullptr.
    Graphic* target() const;

    void OnPointerEnter(const PointerEventData& e) override;
    void OnPointerExit(const PointerEventData& e) override;
    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;
    /// Invokes onClick when interactable.
    void OnPointerClick(const PointerEventData& e) override;
    void OnBeginDrag(const PointerEventData& e) override;
    void OnDrag(const PointerEventData& e) override;
    void OnEndDrag(const PointerEventData& e) override;

    void OnEnable() override;
    void OnDisable() override;

    /// Applies the current state's tint to the target graphic (the UI system also does this
    /// before drawing, so a graphic added after the button is tinted too).
    void RefreshTint();

    template <class V>
    void Fields(V& v) {
        v("interactable", m_interactable);
        v("colors", colors);
        v("targetGraphic", targetGraphic);
    }

private:
    bool m_interactable = true;
    bool m_pointerInside = false;
    bool m_pointerDown = false;
};

}  // namespace engine
