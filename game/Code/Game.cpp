#include "Game.h"

#include "AnalyticsController.h"
#include "Analytics/Trackers/GameAnalyticsTracker.h"

#include "Core/Data/BcScriptableObject.h"
#include "Core/Data/BoosterAssetTypes.h"
#include "Core/Data/DataAssetTypes.h"
#include "Core/Data/LevelList.h"
#include "Core/Data/ObjectList.h"
#include "Core/Presenter/GameplayController.h"
#include "Consent/ConsentGate.h"
#include "Core/Presenter/LevelController.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsModuleSettings.h"
#include "packages/user-consent-module/Runtime/Scripts/UserConsentModule.h"
#include "Core/Presenter/GameFeel.h"
#include "Core/Presenter/GameSettings.h"
#include "Core/Presenter/GameSounds.h"
#include "Core/Presenter/Progression.h"
#include "Scenes/LevelPopups.h"
#include "Scenes/GameplayScene.h"
#include "Scenes/ItemTemplates.h"
#include "Scenes/ColourBlindMarks.h"
#include "Scenes/SceneLooks.h"
#include "Scenes/MenuScene.h"

#include "engine/app/Engine.h"
#include "engine/audio/AudioMixer.h"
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
    TModules::Analytics::AnalyticsModuleSettings::RegisterAssetTypes(*m_resources);
    m_resources->Register<GameAnalyticsTracker>("GameAnalyticsTracker");
    AnalyticsController::SetSetup(m_setup.analytics ? AnalyticsController::Setup{m_resources.get(), m_setup.analyticsServices}
                                                    : AnalyticsController::Setup{});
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
        // One for the whole run: it waits for the terms, then starts the analytics module.
        if (AnalyticsController::enabled() && !s.engine().FindObjectOfType<AnalyticsController>()) {
            engine::GameObject* analytics = s.CreateGameObject("AnalyticsController");
            analytics->AddComponent<AnalyticsController>();
            engine::DontDestroyOnLoad(analytics);
        }
    });
    engine.scenes().Register(kGameplayScene, [ctx](engine::Scene& s) {
        GameplayController* gc = BuildGameplayScene(s, *ctx);
        if (!gc) return;
        // The level played and how it ended, as the game's tracker reports them.
        if (AnalyticsController::tracker()) {
            gc->onLevelSpawnedEvent.AddListener([] {
                if (GameAnalyticsTracker* t = AnalyticsController::tracker()) t->TrackLevelStart();
            });
            // Reported when the level ends, not when its popup shows: a quit in between keeps it.
            gc->onLevelEnded.AddListener([] {
                if (GameAnalyticsTracker* t = AnalyticsController::tracker()) t->TrackLevelEnd();
            });
        }
        // After a win the restart plays the next level (the last one again after the last); the
        // controller saved the win the moment it was won. After a loss the same level again.
        engine::Ref<GameplayController> played(gc);
        gc->onLevelWinEvent.AddListener([played] {
            LevelController* lc = LevelController::Instance();
            if (!lc) return;
            // A relaxed win counts for progress; its clock never ran, so it sets no best time.
            if (played && played->currentLevel && !GameSettings::Relaxed())
                Progression::RecordTimeLeft(played->currentLevel->Index, played->timer());
            if (lc->_currentLevelIndex < LastLevelIndex())
                lc->LoadNextLevel();
            else
                lc->LoadLevel(LastLevelIndex());
            // A level whose file is damaged is stepped over rather than opened as an empty box.
            LevelList* levels = LevelList::Get();
            while (levels && lc->_currentLevelIndex < LastLevelIndex() && !levels->LevelProblem(lc->_currentLevelIndex).empty())
                lc->LoadNextLevel();
        });
    });
    RegisterPopups();
    // The sounds are made here, once; the music plays under every scene while it is switched on.
    if (auto* mixer = engine::AudioMixer::current()) {
        GameSounds::RegisterAll(*mixer);
        GameSettings::ApplyToMixer();
        mixer->PlayMusic(GameSounds::kMusic, 0.35f);
    }
    ExtendedButtons::ListenerSingleton::InstallLaunchHook(engine);
    if (auto* ui = engine::UIManager::current()) {
        engine::Engine* e = &engine;
        ui->Subscribe("Gameplay", "GoToMainMenu", [e](const engine::Signal&) { e->scenes().LoadScene(kMenuScene); });
    }
}

Game::~Game() {
    AnalyticsController::SetSetup({});
    TModules::UserConsent::UserConsentModule::SetResources(nullptr);
    BcScriptableObject<>::SetResources(nullptr);
}

bool Game::Start() { return m_engine.scenes().LoadSceneNow(kMenuScene); }

void Game::PrepareLevels() {
    // The catalogues' records load from disk on first use, which would be in the level's start.
    // Broken records are reported there, when a level needs them.
    try {
        if (LevelList* levels = LevelList::Get()) levels->LoadItemDataById(0, nullptr);
    } catch (const std::exception&) {
    }
    if (ObjectList* kinds = ObjectList::Get())
        for (auto& kind : kinds->Items)
            if (ObjectData* data = kind.Get())
                for (auto& tag : data->tags) tag.Get();
    if (auto* list = m_resources->LoadPath<ItemTemplateList>("Prefabs/ItemTemplates")) PrepareItemTemplates(*list);
}

void Game::RegisterPopups() {
    auto* ui = engine::UIManager::current();
    if (!ui) {
        engine::Log::Error("the game needs the UI manager installed before it starts");
        return;
    }
    ui->RegisterPopup("GameWInPopup", [](engine::UIManager&, engine::GameObject& canvas) {
        engine::PanelDef def;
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
        if (gc) def.body += GameSettings::Relaxed() ? "\nPlayed relaxed, without the clock." : "\nTime left: " + GameFeel::ClockText(gc->timer());
        def.buttonColor = {0.28f, 0.72f, 0.38f, 1};
        engine::GameObject* root = engine::UiWidgets::CreatePanelPopup(canvas, "GameWInPopup", def);
        AddClickSounds(*root);
        return root;
    });
    ui->RegisterPopup("GameOverPopup", &BuildGameOverPopup);
    ui->RegisterPopup("PopupSettings", &BuildSettingsPopup);
}

}  // namespace trayful
