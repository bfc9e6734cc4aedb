/*
 * Shows and hides a popup subtree and turns its buttons' clicks into bound actions. AttachButtons
 * adds one click listener per button, and each listener leads to OnButtonPressed, which looks up
 * the action by the button's handle. Buttons are referred to by handle throughout, so destroyed
 * ones resolve to null instead of dangling.
 */
#include "engine/ui/Popup.h"

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/log/Trace.h"
#include "engine/ui/Button.h"

#include <algorithm>

namespace engine {

// Hooks are left out too, so the copy attaches its own listeners, and onShown and onHidden start
// empty.
Popup::Popup(const Popup& o)
    : Component(o), popupName(o.popupName), mainButton(o.mainButton), closeOnButton(o.closeOnButton) {}

bool Popup::IsVisible() const { return gameObject().activeInHierarchy(); }

void Popup::Show() {
    GameObject& go = gameObject();
    if (go.activeSelf() && IsVisible()) return;
    // Over the other popups: the last sibling draws last and takes the pointer first.
    GameObject* parent = go.parent();
    // With three siblings, index 0 differs from 2, so the popup is detached and added back at the
    // end; index 2 stays put.
    if (parent && parent->activeInHierarchy() && go.GetSiblingIndex() != static_cast<int>(parent->childCount()) - 1) {
        if (go.SetParent(nullptr, false)) go.SetParent(parent, false);
    }
    go.SetActive(true);
    AttachButtons();
    Trace::Emit("popup_shown", {{"popup", popupName}});
    onShown.Invoke();
}

void Popup::Hide() {
    GameObject& go = gameObject();
    if (!go.activeSelf()) return;
    go.SetActive(false);
    Trace::Emit("popup_hidden", {{"popup", popupName}});
    onHidden.Invoke();
}

std::vector<Button*> Popup::Buttons() const {
    std::vector<Button*> out;
    // Inactive buttons are included because actions are bound while the popup is still hidden.
    gameObject().GetComponentsInChildren<Button>(out, true);
    return out;
}

Button* Popup::main() const {
    if (Button* b = mainButton.Get()) return b;
    std::vector<Button*> all = Buttons();
    return all.empty() ? nullptr : all.front();
}

Button* Popup::FindButton(std::string_view buttonName) const {
    for (Button* b : Buttons())
        if (b->gameObject().name == buttonName) return b;
    return nullptr;
}

// Can be called repeatedly: a button already in m_attached is skipped, so one click never runs its
// action twice.
void Popup::AttachButtons() {
    // Forget buttons destroyed since the last call.
    std::erase_if(m_attached, [](const Attached& a) { return ObjectRegistry::Resolve(a.button) == nullptr; });
    for (Button* b : Buttons()) {
        ObjectHandle h = b->Handle();
        bool known = std::any_of(m_attached.begin(), m_attached.end(), [&](const Attached& a) { return a.button == h; });
        if (known) continue;
        ObjectHandle self = Handle();
        // Captures handles, not pointers, so a click after the popup is destroyed does nothing.
        UiListenerId id = b->onClick.AddListener([self, h] {
            auto* popup = dynamic_cast<Popup*>(ObjectRegistry::Resolve(self));
            auto* button = dynamic_cast<Button*>(ObjectRegistry::Resolve(h));
            if (popup && button) popup->OnButtonPressed(*button);
        });
        m_attached.push_back({h, id});
    }
}

// A button may outlive this component, so its listener is removed here.
void Popup::OnDestroy() {
    for (const Attached& a : m_attached)
        if (auto* b = dynamic_cast<Button*>(ObjectRegistry::Resolve(a.button))) b->onClick.RemoveListener(a.listener);
    m_attached.clear();
    m_actions.clear();
}

void Popup::SetButtonAction(std::function<void()> action) {
    Button* b = main();
    if (!b) {
        Log::Error("Popup '" + popupName + "': it has no button to bind the action to");
        return;
    }
    AttachButtons();
    m_actions[b->Handle()] = std::move(action);
}

bool Popup::SetButtonAction(std::string_view buttonName, std::function<void()> action) {
    Button* b = FindButton(buttonName);
    if (!b) {
        Log::Error("Popup '" + popupName + "': no button named '" + std::string(buttonName) + "'");
        return false;
    }
    AttachButtons();
    m_actions[b->Handle()] = std::move(action);
    return true;
}

void Popup::OnButtonPressed(Button& button) {
    Trace::Emit("popup_button", {{"popup", popupName}, {"button", button.gameObject().name}});
    std::function<void()> action;
    // Copied before Hide, because an onHidden listener or the action itself may rebind this
    // button. Hiding comes first so that an action which shows the popup again leaves it visible.
    if (auto it = m_actions.find(button.Handle()); it != m_actions.end()) action = it->second;
    if (closeOnButton) Hide();
    if (action) action();
}

}  // namespace engine
