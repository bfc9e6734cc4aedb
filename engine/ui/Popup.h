#pragma once
// A popup: a UI subtree shown and hidden as one, whose buttons run bound actions.
#include "engine/core/Component.h"
#include "engine/ui/UiEvent.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

class Button;

/// Sits on the popup's root object. Every button of its subtree reports to it: a press is traced
/// ("popup_button" with the popup's and the button's names), hides the popup when closeOnButton
/// is set, then runs the action bound to that button, if any.
class Popup : public Component {
    ENGINE_COMPONENT(Popup)
public:
    Popup() = default;
    /// Copies the settings; bound actions stay with the original.
    Popup(const Popup& o);

    std::string popupName;     ///< name used in trace lines (UIManager sets the registered name)
    Ref<Button> mainButton;    ///< empty: the first button of the subtree (depth first)
    bool closeOnButton = true; ///< any button press hides the popup before its action runs
    UiEvent<> onShown;
    UiEvent<> onHidden;

    /// Activates the popup, puts it over its siblings and traces "popup_shown". Showing a
    /// visible popup does nothing.
    void Show();
    /// Deactivates the popup and traces "popup_hidden". Hiding a hidden popup does nothing.
    void Hide();
    bool IsVisible() const;

    /// Binds the main button's action, replacing the one bound before. Logs an error and binds
    /// nothing when the popup has no button.
    void SetButtonAction(std::function<void()> action);
    /// Binds the action of the button whose object has that name; false (with a logged error)
    /// when there is none.
    bool SetButtonAction(std::string_view buttonName, std::function<void()> action);
    /// The main button (see mainButton), or nullptr.
    Button* main() const;
    /// The first button in the subtree whose object has that name (inactive ones included), or
    /// nullptr.
    Button* FindButton(std::string_view buttonName) const;
    /// Hooks the subtree's buttons not hooked yet (done on show, on binding and by UIManager;
    /// call it after adding buttons to a visible popup).
    void AttachButtons();

    void OnEnable() override { AttachButtons(); }
    void OnDestroy() override;

    template <class V>
    void Fields(V& v) {
        v("popupName", popupName);
        v("mainButton", mainButton);
        v("closeOnButton", closeOnButton);
    }

private:
    void OnButtonPressed(Button& button);
    std::vector<Button*> Buttons() const;

    struct Attached {
        ObjectHandle button;
        UiListenerId listener;
    };
    std::vector<Attached> m_attached;
    std::unordered_map<ObjectHandle, std::function<void()>, ObjectHandleHash> m_actions;
};

}  // namespace engine
