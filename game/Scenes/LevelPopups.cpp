/*
 * Builds two popups under a canvas and wires their buttons to the gameplay controller, the stored
 * settings and the consent gate. Text that depends on state is written by a refresh closure that
 * runs once while building and again each time the popup is shown, so a popup built once keeps up
 * with later changes. The closures hold engine Refs and look up the engine and controller at the
 * moment of the call, so they do nothing once the popup, engine or controller is gone. Which
 * buttons the settings popup gets is decided once, from the name of the scene active while it is
 * built.
 */
#include "Scenes/LevelPopups.h"

#include "Scenes/ColourBlindMarks.h"

#include "Consent/ConsentGate.h"
#include "Core/Presenter/GameSettings.h"
#include "Core/Presenter/GameSounds.h"
#include "Core/Presenter/GameplayController.h"
#include "Scenes/GameContext.h"
#include "packages/user-consent-module/Runtime/Scripts/PersonalizedAds.h"

#include "engine/app/Engine.h"
#include "engine/app/StoreService.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Popup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIManager.h"
#include "engine/ui/UiWidgets.h"

#include <functional>
#include <string>
#include <vector>

namespace trayful {

using engine::GameObject;
using engine::UiWidgets;
using engine::Vec4;

namespace {

const Vec4 kInk{0.16f, 0.16f, 0.22f, 1};
const Vec4 kBlue{0.29f, 0.62f, 0.95f, 1};
const Vec4 kSwitch{0.22f, 0.3f, 0.5f, 1};

// With no engine or no active scene this is false, so the settings popup takes its short form
// without Restart and Home.
bool InLevel() {
    engine::Engine* e = engine::Engine::TryCurrent();
    engine::Scene* scene = e ? e->scenes().active() : nullptr;
    return scene && scene->name() == kGameplayScene;
}

// Silent when there is no mixer, so popups can be built and clicked without audio.
void ClickSound() {
    if (auto* mixer = engine::AudioMixer::current()) mixer->Play(GameSounds::kButton);
}

// Accepts null, so the result of FindButton can be passed straight in. A button without a "Label"
// child, or a label without a Text, is left as it is.
void SetLabel(engine::Button* button, const std::string& text) {
    if (!button) return;
    if (GameObject* label = button->gameObject().FindChild("Label"))
        if (auto* t = label->GetComponent<engine::Text>()) t->text = text;
}

// Only a stored 0 gives "not personalised". An absent store, an absent key or any other number
// reads as personalised.
std::string AdsLabel() {
    engine::KeyValueStore* store = engine::PersistentStore();
    const auto key = TModules::UserConsent::PersonalizedAds::PLAYER_PREFS_KEY;
    // Personalised until the player says no.
    const bool allowed = !store || !store->HasKey(key) || store->GetInt(key, 1) != 0;
    return std::string("Ad choices: ") + (allowed ? "personalised" : "not personalised");
}

}  // namespace

const char* OnOff(bool on) { return on ? "On" : "Off"; }

// Reaches the buttons that exist at the time of the call; one created under root afterwards needs
// its own listener. That is why the popup calls this as its last step.
void AddClickSounds(GameObject& root) {
    std::vector<engine::Button*> buttons;
    root.GetComponentsInChildren<engine::Button>(buttons, true);
    for (engine::Button* b : buttons) b->onClick.AddListener(ClickSound);
}

// "Home" gets its action here, while "Retry" is created without one. The title and empty body
// given in the definition stand until refresh finds a controller to ask.
GameObject* BuildGameOverPopup(engine::UIManager&, GameObject& canvas) {
    engine::PanelDef def;
    def.title = "Out of moves";
    def.body = "";
    def.buttons = {"Retry", "Home"};
    def.labels = {"Try again", "Home"};
    def.buttonColor = {0.9f, 0.38f, 0.32f, 1};
    GameObject* root = UiWidgets::CreatePanelPopup(canvas, "GameOverPopup", def);
    auto* popup = root->GetComponent<engine::Popup>();
    // The reason is read each time the popup shows: the controller records it before it asks.
    engine::Ref<GameObject> panel(root->FindChild("Panel"));
    // Shared by the first fill and by onShown. It holds the panel through a Ref, so a call after
    // the popup is destroyed returns early, and without a controller the present text stays.
    auto refresh = [panel] {
        GameObject* p = panel.Get();
        GameplayController* gc = GameplayController::Instance();
        if (!p || !gc) return;
        // There are two wordings: TimeUp gets the clock text, and every other reason gets the
        // full-tray text. A new LoseReason needs its own branch here.
        const bool time = gc->loseReason() == LoseReason::TimeUp;
        if (auto* title = p->FindChild("Title")) title->GetComponent<engine::Text>()->text = time ? "Time's up" : "The tray is full";
        if (auto* body = p->FindChild("Body"))
            body->GetComponent<engine::Text>()->text =
                time ? "The clock ran out before\nevery objective was met."
                     : "Every slot is taken\nand no three items match.";
    };
    refresh();
    popup->onShown.AddListener(refresh);
    popup->SetButtonAction("Home", [] {
        if (GameplayController* gc = GameplayController::Instance()) gc->GoToMainMenu();
    });
    AddClickSounds(*root);
    return root;
}

// The entries list drives the whole popup: its order is the order from top to bottom, its length
// sets the panel's height, and its closes flag picks both the colour and whether a click hides the
// popup. To add a button, add an entry and bind its action by the same name below.
GameObject* BuildSettingsPopup(engine::UIManager&, GameObject& canvas) {
    const bool inLevel = InLevel();
    // The name is the button's object name and the key for FindButton and SetButtonAction, so it
    // must match the strings used further down. The label is just the visible text.
    struct Entry {
        const char* name;
        std::string label;
        bool closes;
    };
    std::vector<Entry> entries{{"Close", inLevel ? "Resume" : "Close", true}};
    if (inLevel) {
        entries.push_back({"Restart", "Restart", true});
        entries.push_back({"Home", "Home", true});
    }
    // The switches' labels are filled in with their state below.
    entries.push_back({"Sound", "Sound", false});
    entries.push_back({"Music", "Music", false});
    entries.push_back({"Relaxed", "Relaxed mode", false});
    entries.push_back({"ColourBlind", "Colour-blind marks", false});
    entries.push_back({"Ads", AdsLabel(), true});
#ifndef NDEBUG
    // Debug builds reach the gameplay scene's recording aids from here.
    if (inLevel) entries.push_back({"Debug", "Debug options", true});
#endif

    // The panel grows with the number of entries, each taking 134 units. With the six entries
    // outside a level the height is 80 + 128 + 70 + 6 * 134 = 1082.
    const float row = 118, gap = 16, pad = 40, titleH = 128, bodyH = 70;
    const float height = pad * 2 + titleH + bodyH + static_cast<float>(entries.size()) * (row + gap);
    GameObject* root = UiWidgets::CreateElement(canvas, "PopupSettings");
    auto* popup = root->AddComponent<engine::Popup>();
    // Closing is done by the listeners added below to entries marked closes; the switches must
    // leave the popup open to show their new state.
    popup->closeOnButton = false;
    UiWidgets::CreateImage(*root, "Dim", {0, 0, 0, 0.6f});
    GameObject* panel = &UiWidgets::CreateImage(*root, "Panel", {0.98f, 0.96f, 0.92f, 1})->gameObject();
    UiWidgets::RectOf(*panel).Place({0.5f, 0.5f}, {0, 0}, {820, height});
    engine::Text* title = UiWidgets::CreateText(*panel, "Title", inLevel ? "Paused" : "Settings", 72, kInk);
    UiWidgets::RectOf(title->gameObject()).Place({0.5f, 1}, {0, -pad}, {740, titleH});
    engine::Text* body = UiWidgets::CreateText(*panel, "Body", "", 40, {0.25f, 0.25f, 0.3f, 1});
    UiWidgets::RectOf(body->gameObject()).Place({0.5f, 1}, {0, -pad - titleH}, {740, bodyH});
    if (inLevel)
        if (GameplayController* gc = GameplayController::Instance(); gc && gc->currentLevel)
            body->text = "Level " + std::to_string(gc->currentLevel->Index + 1);

    // Offsets run downwards from the panel's top edge. The first button sits at -40 - 128 - 70 =
    // -238, the second at -238 - 134 = -372.
    float y = -pad - titleH - bodyH;
    for (const Entry& e : entries) {
        engine::Button* b = UiWidgets::CreateButton(*panel, e.name, e.label, e.closes ? kBlue : kSwitch, {1, 1, 1, 1}, 46);
        UiWidgets::RectOf(b->gameObject()).Place({0.5f, 1}, {0, y}, {700, row});
        y -= row + gap;
        b->onClick.AddListener(ClickSound);
    }
    popup->mainButton = popup->FindButton("Close");

    engine::Ref<engine::Popup> self(popup);
    // Copied into each switch's action as well as onShown, so a toggle and a reopening write the
    // labels the same way. The Ref keeps a late call from touching a destroyed popup.
    auto refresh = [self] {
        engine::Popup* p = self.Get();
        if (!p) return;
        SetLabel(p->FindButton("Sound"), std::string("Sound: ") + OnOff(GameSettings::Sound()));
        SetLabel(p->FindButton("Music"), std::string("Music: ") + OnOff(GameSettings::Music()));
        SetLabel(p->FindButton("Relaxed"), std::string("Relaxed mode (no clock): ") + OnOff(GameSettings::Relaxed()));
        SetLabel(p->FindButton("ColourBlind"), std::string("Colour-blind marks: ") + OnOff(ColourBlindMarks::IsOn()));
        SetLabel(p->FindButton("Ads"), AdsLabel());
    };
    refresh();
    popup->onShown.AddListener(refresh);
    // FindButton is used without a null check because the loop above has just created a button for
    // every entry.
    for (const Entry& e : entries)
        if (e.closes)
            popup->FindButton(e.name)->onClick.AddListener([self] {
                if (engine::Popup* p = self.Get()) p->Hide();
            });
    // These two buttons exist only in a level, so their actions are bound under the same condition
    // that created them.
    if (inLevel) {
        popup->SetButtonAction("Restart", [] {
            if (engine::Engine* e = engine::Engine::TryCurrent()) e->scenes().ReloadActiveScene();
        });
        popup->SetButtonAction("Home", [] {
            if (GameplayController* gc = GameplayController::Instance()) gc->GoToMainMenu();
        });
    }
    // The setting is changed before refresh reads it back, so the label shows what was stored. The
    // other switches keep this order too.
    popup->SetButtonAction("Sound", [refresh] {
        GameSettings::SetSound(!GameSettings::Sound());
        refresh();
    });
    popup->SetButtonAction("Music", [refresh] {
        GameSettings::SetMusic(!GameSettings::Music());
        refresh();
    });
    popup->SetButtonAction("Relaxed", [refresh] {
        GameSettings::SetRelaxed(!GameSettings::Relaxed());
        refresh();
    });
    // The colour-blind marks are stored at once and put on the kinds of a level in play.
    popup->SetButtonAction("ColourBlind", [refresh] {
        // The new value is worked out once, before Set changes what IsOn returns, so the stored
        // setting and the templates receive the same value.
        const bool on = !ColourBlindMarks::IsOn();
        ColourBlindMarks::Set(on);
        if (engine::Engine* e = engine::Engine::TryCurrent())
            if (engine::Scene* scene = e->scenes().active())
                if (GameObject* templates = scene->FindRoot("Templates")) ColourBlindMarks::Apply(*templates, on);
        refresh();
    });
    // A choice about personalised ads can be changed as easily as it was given.
    popup->SetButtonAction("Ads", [] { engine::Detach(ConsentGate::ShowPersonalizedAdsAgain()); });
    // Built hidden; it appears when someone calls Show on the popup.
    root->SetActive(false);
    return root;
}

}  // namespace trayful
