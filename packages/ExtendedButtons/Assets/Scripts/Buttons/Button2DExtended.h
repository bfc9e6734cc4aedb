#pragma once
// A Button2D that also reports drags of a press that began on it, as the engine's event system
// detects them (begin once the pointer has moved its drag threshold from the press, then every
// frame it moves, end at the release).
#include "packages/ExtendedButtons/Assets/Scripts/Buttons/Button2D.h"

namespace ExtendedButtons {

class Button2DExtended : public Button2D {
    ENGINE_COMPONENT(Button2DExtended)
public:
    ButtonEvent onBeginDrag;
    ButtonEvent onDrag;
    ButtonEvent onEndDrag;

    /// Runs Button2D::Init (once per button), then creates whichever drag events are absent.
    void Init() override;

    /// Each raises its event while the button's own interactable flag is on, else does nothing.
    void OnBeginDrag(const engine::PointerEventData& e) override;
    void OnDrag(const engine::PointerEventData& e) override;
    void OnEndDrag(const engine::PointerEventData& e) override;
};

}  // namespace ExtendedButtons
