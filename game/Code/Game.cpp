#include "Game.h"

#include "Core/Data/BcScriptableObject.h"
#include "Core/Data/BoosterAssetTypes.h"
#include "Core/Data/DataAssetTypes.h"
#include "Core/Data/LevelList.h"
#include "Core/Presenter/GameplayController.h"
#include "Consent/ConsentGate.h"
#include "Core/Presenter/LevelController.h"
#include "packages/user-consent-module/Runtime/Scripts/UserConsentModule.h"
#include "Core/Presenter/Progression.h"
#include "Scenes/GameplayScene.h"
#include "Scenes/ItemTemplates.h"
#include "Scenes/ColourBlindMarks.h"
#include "Scenes/SceneLooks.h"
#include "Scenes/MenuScene.h"

#include "engine/app/Engine.h"
#include "packages/ExtendedButtons/Assets/Scripts/Listeners/ListenerSingleton.h"
#include "engine/core/Scene.h"
#include "engine/log/Log.h"
#include "engine/resources/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/Popup.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIManager.h"
#include "engine/ui/UiWidgets.h"

namespace trayful {

namespace {

/// Index of the catalogue's last level (0 when it holds none).
constexpr const char* kMarksButton = "ColourBlind";

std::string MarksLabel(bool on) { return on ? "Marks: on" : "Marks: off"; }

// The settings' colour-blind switch: stored at once, and put on the kinds of a level in play.
void ToggleColourBlindMarks(engine::Popup* popup) {
    const bool on = !ColourBlindMarks::IsOn();
    ColourBlindMarks::Set(on);
    if (engine::Scene* scene = engine::Engine::Current().scenes().active())
        if (engine::GameObject* templates = scene->FindRoot("Templates")) ColourBlindMarks::Apply(*templates, on);
    if (!popup) return;
    if (engine::Button* button = popup->FindButton(kMarksButton))
        if (engine::GameObject* label = button->gameObject().FindChild("Label"))
            if (auto* t = label->GetComponent<engine::Text>()) t->text = MarksLabel(on);
}

int LastLevelIndex() {
    LevelList* levels = LevelList::Get();
    int count = levels ? static_cast<int>(levels->Items.size()) : 0;
    return count > 0 ? count - 1 : 0;
}

}  // namespace

Game::Game(engine::Engine& engine, GameSetup setup)
    : m_engine(engine), m_setup(std::move(setup)), m_resources(std::make_unique<engine::Resources>(m_setup.assetsRoot)) {
    RegisterDataAssetTypes(*m_resources);
    RegisterBoosterTypes(*m_resources);
    m_resources->Register<ItemTemplateList>("ItemTemplateList");
    m_resources->Register<SceneLooks>("SceneLooks");
    BcScriptableObject<>::SetResources(m_resources.get());
    TModules::UserConsent::UserConsentModule::SetResources(m_resources.get());
    m_context.resources = m_resources.get();
    m_context.renderer = m_setup.renderer;
    m_context.testObjects = m_setup.testObjects;
    m_context.rotatingCursor = m_setup.rotatingCursor;
    m_context.recordFolder = m_setup.recordFolder;

    GameContext* ctx = &m_context;
    engine.scenes().Register(kMenuScene, [ctx](engine::Scene& s) {
        BuildMenuScene(s, *ctx);
        // The legal terms until accepted, then the personalised-ads question once.
        s.CreateGameObject("Consent")->AddComponent<ConsentGate>();
    });
    engine.scenes().Register(kGameplayScene, [ctx](engine::Scene& s) {
        GameplayController* gc = BuildGameplayScene(s, *ctx);
        if (!gc) return;
        // After a win the restart plays the next level (the last one again after the last), and
        // the win is saved; after a loss the same level again.
        engine::Ref<GameplayController> played(gc);
        gc->onLevelWinEvent.AddListener([played] {
            LevelController* lc = LevelController::Instance();
            if (!lc) return;
            if (played && played->currentLevel) Progression::RecordWin(played->currentLevel->Index);
            if (lc->_currentLevelIndex < LastLevelIndex())
                lc->LoadNextLevel();
            else
                lc->LoadLevel(LastLevelIndex());
        });
    });
    RegisterPopups();
    ExtendedButtons::ListenerSingleton::InstallLaunchHook(engine);
    if (auto* ui = engine::UIManager::current()) {
        engine::Engine* e = &engine;
        ui->Subscribe("Gameplay", "GoToMainMenu", [e](const engine::Signal&) { e->scenes().LoadScene(kMenuScene); });
    }
}

Game::~Game() {
    TModules::UserConsent::UserConsentModule::SetResources(nullptr);
    BcScriptableObject<>::SetResources(nullptr);
}

bool Game::Start() { return m_engine.scenes().LoadSceneNow(kMenuScene); }

void Game::RegisterPopups() {
    auto* ui = engine::UIManager::current();
    if (!ui) {
        engine::Log::Error("the game needs the UI manager installed before it starts");
        return;
    }
    ui->RegisterPopup("GameWInPopup", [](engine::UIManager&, engine::GameObject& canvas) {
        engine::PanelSpec def;
        def.title = "Level complete!";
        def.body = "Every objective is met.";
        def.buttons = {"Next"};
        def.labels = {"Next level"};
        // Built in the scene of the level just won, when its win shows.
        GameplayController* gc = GameplayController::Instance();
        if (gc && gc->currentLevel && gc->currentLevel->Index >= LastLevelIndex()) {
            def.body = "Every objective is met.\nThat was the last level:\nNext plays it again.";
            def.labels = {"Play again"};
        }
        def.buttonColor = {0.28f, 0.72f, 0.38f, 1};
        return engine::UiWidgets::CreatePanelPopup(canvas, "GameWInPopup", def);
    });
    ui->RegisterPopup("GameOverPopup", [](engine::UIManager&, engine::GameObject& canvas) {
        engine::PanelSpec def;
        def.title = "Out of moves";
        def.body = "The tray is full or the time is up.";
        def.buttons = {"Retry"};
        def.labels = {"Try again"};
        def.buttonColor = {0.9f, 0.38f, 0.32f, 1};
        return engine::UiWidgets::CreatePanelPopup(canvas, "GameOverPopup", def);
    });
    ui->RegisterPopup("PopupSettings", [](engine::UIManager&, engine::GameObject& canvas) {
        engine::PanelSpec def;
        def.title = "Settings";
        def.body = "Paused";
        def.buttons = {"Close", "Ads", kMarksButton};
        def.labels = {"Resume", "Ad choices", MarksLabel(ColourBlindMarks::IsOn())};
#ifndef NDEBUG
        // Debug builds reach the gameplay scene's recording aids from here.
        engine::Scene* scene = engine::Engine::Current().scenes().active();
        if (scene && scene->name() == kGameplayScene) {
            def.buttons.push_back("Debug");
            def.labels.push_back("Debug options");
        }
#endif
        engine::GameObject* root = engine::UiWidgets::CreatePanelPopup(canvas, "PopupSettings", def);
        // A choice about personalised ads can be changed as easily as it was given.
        if (auto* popup = root->GetComponent<engine::Popup>())
            popup->SetButtonAction("Ads", [] { engine::Detach(ConsentGate::ShowPersonalizedAdsAgain()); });
        if (auto* popup = root->GetComponent<engine::Popup>()) {
            engine::Ref<engine::Popup> self(popup);
            popup->SetButtonAction(kMarksButton, [self] { ToggleColourBlindMarks(self.Get()); });
        }
        return root;
    });
}

}  // namespace trayful
