#pragma once
// A UI button that also tells its listeners when the pointer enters it, presses it, is released
// after pressing it and leaves it. It keeps the engine button's click event and colour states.
#include "packages/ExtendedButtons/Assets/Scripts/Buttons/ButtonEvent.h"

#include "engine/ui/Button.h"

namespace ExtendedButtons {

/// While the button's own interactable flag is off, the four pointer handlers do nothing at all:
/// no event and no change of the pointer state the colour tint is drawn from (not even the exit
/// the event system still sends when a hover ends). A hover that ends while the button is off is
/// therefore still remembered as inside when the button is switched back on, until the pointer
/// next enters and leaves it.
class Button2D : public engine::Button {
    ENGINE_COMPONENT(Button2D)
public:
    ButtonEvent onEnter;  ///< the pointer entered the button
    ButtonEvent onDown;   ///< the pointer was pressed on the button
    ButtonEvent onUp;     ///< the pointer was released after a press on the button
    ButtonEvent onExit;   ///< the pointer left the button

    /// Creates the events that are still absent, once per button (later calls do nothing).
    virtual void Init();
    /// True once Init has run.
    bool isInitialized() const { return isInit; }

    /// Runs Init in place of the engine button's own creation step.
    void Awake() override;

    void OnPointerEnter(const engine::PointerEventData& e) override;
    void OnPointerExit(const engine::PointerEventData& e) override;
    void OnPointerDown(const engine::PointerEventData& e) override;
    void OnPointerUp(const engine::PointerEventData& e) override;

protected:
    bool isInit = false;  // run-time only, never stored
};

}  // namespace ExtendedButtons
