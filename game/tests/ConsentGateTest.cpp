/*
 * Plays the consent questions of a launch through real popups and checks what is on screen and in
 * the store after each answer. Launch builds an engine with a store, assets and a scene holding
 * the gate, then steps once so the gate starts. Answer taps a button through the injected pointer
 * and steps the frames that carry the answer onward. Quit saves and takes everything down, which
 * lets a test launch again on the same store file. The consent module, tracker and data classes
 * hold static state, so Launch must set it and Quit must clear it.
 */
#include "Consent/ConsentGate.h"

#include "Consent/ConsentPopups.h"
#include "GameFixture.h"
#include "engine/ui/UIManager.h"
#include "engine/ui/Popup.h"
#include "Core/Data/BcScriptableObject.h"

#include "engine/app/Engine.h"
#include "engine/services/Services.h"
#include "engine/app/StoreService.h"
#include "engine/camera/Screen.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/input/InjectedInput.h"
#include "engine/input/InputSystem.h"
#include "engine/log/Log.h"
#include "engine/log/Trace.h"
#include "engine/resources/Resources.h"
#include "engine/storage/KeyValueStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/AScriptableTracker.h"
#include "packages/user-consent-module/Runtime/Scripts/LegalTerms.h"
#include "packages/user-consent-module/Runtime/Scripts/PersonalizedAds.h"
#include "packages/user-consent-module/Runtime/Scripts/UserConsentSettings.h"
#include "packages/user-consent-module/tests/UserConsentTestAccess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using TModules::UserConsent::LegalTerms;
using TModules::UserConsent::PersonalizedAds;
using TModules::UserConsent::UserConsentModule;
using TModules::UserConsent::UserConsentModuleTestAccess;
using trayful::ConsentGate;

// The keys come from the constants of the classes under test, so the tests look at the same
// entries if a key is renamed.
const std::string kLegalKey(LegalTerms::PLAYER_PREFS_KEY);
const std::string kAdsKey(PersonalizedAds::PLAYER_PREFS_KEY);
const std::string kAskedKey(ConsentGate::kPersonalizedAdsAskedKey);

/// One launch of the game as far as consent goes: a headless engine with the standard services,
/// the injected pointer, the given store and the game's shipped assets, and a first scene that
/// holds the gate.
struct ConsentGateTest : ::testing::Test {
    std::unique_ptr<engine::Engine> eng;
    std::unique_ptr<engine::Resources> resources;
    // Both pointers are borrowed: Launch moves the input source and the store into the engine.
    // They may be used only between Launch and Quit, so a test that needs stored values after
    // quitting opens the file again.
    engine::InjectedInput* input = nullptr;
    engine::KeyValueStore* store = nullptr;

    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        // A fixed screen size keeps the popup layout, and with it the points tapped, independent
        // of the machine running the test.
        engine::Screen::SetVirtual(1080, 1920, 420);
    }
    // Harmless after a test that has already called Quit, because Quit returns at once when there
    // is no engine.
    void TearDown() override {
        Quit();
        engine::Screen::Reset();
        engine::Log::SetConsoleEnabled(true);
    }

    // The order matters: the store and the assets are in place before the scene loads, because the
    // gate reads both when it starts. The assets path can be swapped to launch without the shipped
    // records.
    void Launch(std::unique_ptr<engine::KeyValueStore> kv, std::filesystem::path assets = TRAYFUL_GAME_ASSETS) {
        UserConsentModuleTestAccess::Reset();  // a new process
        eng = std::make_unique<engine::Engine>();
        engine::InstallServices(*eng);
        auto source = std::make_unique<engine::InjectedInput>();
        input = source.get();
        engine::InputSystem::Find()->SetSource(std::move(source));
        store = &engine::InstallStore(*eng, std::move(kv));
        // The tracker keeps this pointer in static state that outlives the engine, which is why
        // Quit sets it back to null.
        TModules::Analytics::AScriptableTracker<>::SetKeyValueStore(store);
        // As the game does at start-up; the gate hands this database to the consent module.
        resources = std::make_unique<engine::Resources>(std::move(assets));
        trayful::BcScriptableObject<>::SetResources(resources.get());
        // The callback runs when the scene is loaded, so the gate is created afresh in each
        // launch.
        eng->scenes().Register("First", [](engine::Scene& s) { s.CreateGameObject("Consent")->AddComponent<ConsentGate>(); });
        ASSERT_TRUE(eng->scenes().LoadSceneNow("First"));
        eng->Step();  // the gate's Start
    }
    // NotifyQuit comes first, while the store still exists to be saved. The engine goes next, then
    // the static pointers are cleared, and the resources are freed once nothing static points at
    // them.
    void Quit() {
        if (!eng) return;
        eng->NotifyQuit();  // saves the store
        eng.reset();
        TModules::Analytics::AScriptableTracker<>::SetKeyValueStore(nullptr);
        trayful::BcScriptableObject<>::SetResources(nullptr);
        resources.reset();
        UserConsentModuleTestAccess::Reset();
    }

    ConsentGate* Gate() const { return eng->FindObjectOfType<ConsentGate>(); }
    /// The active popup root of that name, or nullptr.
    engine::GameObject* Popup(const char* name) const { return eng->Find(name); }

    /// Taps the centre of the named button of the active popup through the pointer, the way the
    /// app's `answer POPUP BUTTON` does, then lets a few frames pass.
    void Answer(const char* popup, const char* button) {
        engine::GameObject* root = Popup(popup);
        ASSERT_NE(root, nullptr) << popup << " is not on screen";
        std::vector<engine::Button*> buttons;
        root->GetComponentsInChildren<engine::Button>(buttons);
        engine::Button* target = nullptr;
        // There is no break, so if two buttons share the name the last one found is tapped.
        for (engine::Button* b : buttons)
            if (b->gameObject().name == button) target = b;
        ASSERT_NE(target, nullptr) << popup << " has no button " << button;
        // The tap goes to the middle of the button in world coordinates: a button at x 100 that is
        // 300 wide is tapped at x 250. It has to be laid out and reachable by the pointer, which
        // calling its handler would not prove.
        const engine::Rect r = target->gameObject().GetComponent<engine::RectTransform>()->WorldRect();
        const engine::Vec2 at(r.x + r.width / 2, r.y + r.height / 2);
        input->Tap(at);
        eng->StepFrames(4);
    }
};

TEST_F(ConsentGateTest, LegalTermsUntilAcceptedThenPersonalizedAdsOnce) {
    Launch(engine::KeyValueStore::InMemory());
    ASSERT_NE(Gate(), nullptr);
    EXPECT_NE(Popup("LegalTerms"), nullptr);
    EXPECT_EQ(Popup("PersonalizedAds"), nullptr);
    EXPECT_FALSE(Gate()->Done());

    Answer("LegalTerms", "DECLINE");
    // Declining is stored as 0, while -1 would mean no answer was written. The gate does not take
    // the stored 0 as final and shows the popup again.
    EXPECT_EQ(store->GetInt(kLegalKey, -1), 0);
    EXPECT_NE(Popup("LegalTerms"), nullptr) << "asked again while not accepted";
    EXPECT_EQ(Popup("PersonalizedAds"), nullptr);
    EXPECT_FALSE(Gate()->Done());

    Answer("LegalTerms", "ACCEPT");
    EXPECT_EQ(store->GetInt(kLegalKey, -1), 1);
    EXPECT_EQ(Popup("LegalTerms"), nullptr);
    // The second question appears only after the terms are accepted, within the frames that Answer
    // steps.
    EXPECT_NE(Popup("PersonalizedAds"), nullptr);
    EXPECT_FALSE(Gate()->Done());

    Answer("PersonalizedAds", "DENY");
    EXPECT_EQ(store->GetInt(kAdsKey, -1), 0);
    // Being asked is stored apart from the choice, so a refusal and a question never put to the
    // player stay distinguishable.
    EXPECT_EQ(store->GetInt(kAskedKey, -1), 1);
    EXPECT_EQ(Popup("PersonalizedAds"), nullptr);
    // The canvas that carries the popups has to go as well as the popups themselves.
    EXPECT_EQ(eng->Find("User Consent Canvas"), nullptr);
    EXPECT_TRUE(Gate()->Done());
}

TEST_F(ConsentGateTest, TheNextLaunchWithTheSameStoreGoesStraightThrough) {
    // The process id in the name keeps test runs in parallel from sharing a file, and the remove
    // below clears a leftover from an earlier run with the same id.
    const std::filesystem::path file =
        std::filesystem::path(::testing::TempDir()) / ("consent-gate-" + std::to_string(::getpid()) + ".sqlite");
    std::filesystem::remove(file);
    // A file is needed here because an in-memory store would be lost with the first engine.
    Launch(engine::KeyValueStore::OpenFile(file));
    Answer("LegalTerms", "ACCEPT");
    Answer("PersonalizedAds", "ACCEPT");
    ASSERT_TRUE(Gate()->Done());
    // Saves and closes the first launch, so the second one starts from what the file holds.
    Quit();

    Launch(engine::KeyValueStore::OpenFile(file));
    EXPECT_TRUE(Gate()->Done());
    EXPECT_EQ(Popup("LegalTerms"), nullptr);
    EXPECT_EQ(Popup("PersonalizedAds"), nullptr);
    EXPECT_EQ(eng->Find("User Consent Canvas"), nullptr);
    // Launch has reset the consent module, so these answers can only have come from the file.
    EXPECT_TRUE(UserConsentModule::legalTerms().consent());
    EXPECT_TRUE(UserConsentModule::personalizedAds().consent());
    Quit();
    std::filesystem::remove(file);
}

TEST_F(ConsentGateTest, ClosingThePersonalizedAdsPopupStoresNoChoiceButCountsAsAsked) {
    auto kv = engine::KeyValueStore::InMemory();
    kv->SetInt(kLegalKey, 1);  // accepted on an earlier launch
    Launch(std::move(kv));
    ASSERT_NE(Popup("PersonalizedAds"), nullptr);
    Answer("PersonalizedAds", "CANCEL");
    // Checks for the key itself, because closing the popup must not be recorded as a refusal,
    // which would store 0.
    EXPECT_FALSE(store->HasKey(kAdsKey));
    EXPECT_EQ(store->GetInt(kAskedKey, -1), 1);
    EXPECT_TRUE(Gate()->Done());
}

TEST_F(ConsentGateTest, TheSettingsEntryShowsThePersonalizedAdsPopupAgainOnce) {
    auto kv = engine::KeyValueStore::InMemory();
    // A returning player who accepted the terms and refused personalized ads. With the three keys
    // present the gate finishes in its first step and shows nothing.
    kv->SetInt(kLegalKey, 1);
    kv->SetInt(kAdsKey, 0);
    kv->SetInt(kAskedKey, 1);
    Launch(std::move(kv));
    ASSERT_TRUE(Gate()->Done());
    ASSERT_EQ(Popup("PersonalizedAds"), nullptr);

    // Kept in a variable because it completes only when the popup is answered. The second call
    // finds a popup open and returns a task that is already complete.
    engine::Task<> again = ConsentGate::ShowPersonalizedAdsAgain();
    EXPECT_TRUE(ConsentGate::ShowPersonalizedAdsAgain().IsCompleted()) << "one is on screen already";
    std::vector<engine::GameObject*> open;
    // Counts the canvases among the scene's roots, since Find returns a single object and would
    // not reveal a second one.
    for (auto& root : eng->scenes().active()->roots())
        if (root->name == "User Consent Canvas") open.push_back(root.get());
    EXPECT_EQ(open.size(), 1u);
    Answer("PersonalizedAds", "ACCEPT");
    EXPECT_TRUE(again.IsCompleted());
    EXPECT_EQ(store->GetInt(kAdsKey, -1), 1);
}

TEST_F(ConsentGateTest, TheShippedSettingsNameTheGamesTemplatesAndTracker) {
    Launch(engine::KeyValueStore::InMemory());
    TModules::UserConsent::UserConsentSettings* settings = UserConsentModule::settings();
    ASSERT_NE(settings, nullptr);
    // These names tie the settings record to the popups the game provides. A changed name in the
    // record would leave the module without a template to show.
    EXPECT_EQ(settings->canvas(), trayful::ConsentPopups::kCanvasTemplate);
    EXPECT_EQ(settings->legalTermsPopup(), "LegalTerms");
    EXPECT_EQ(settings->personalizedAdsPopup(), "PersonalizedAds");
    EXPECT_EQ(settings->nsUserTrackingUsageDescription(),
              TModules::UserConsent::UserConsentSettings::DEFAULT_NS_USER_TRACKING_USAGE_DESCRIPTION);
    EXPECT_EQ(settings->tracker().path, "Data/Consent/UserConsentTracker");
    EXPECT_TRUE(UserConsentModule::legalTerms().IsPopupAvailable());
    EXPECT_TRUE(UserConsentModule::personalizedAds().IsPopupAvailable());
}

TEST_F(ConsentGateTest, WithoutConsentSettingsTheGateReportsItAndLetsTheGameGoOn) {
    const auto empty = std::filesystem::path(::testing::TempDir()) / "consent-gate-no-assets";
    std::filesystem::create_directories(empty);
    // The capture has to begin before Launch, because the gate reports the error while it starts.
    engine::CaptureLog cap;
    Launch(engine::KeyValueStore::InMemory(), empty);
    ASSERT_NE(Gate(), nullptr);
    // The gate counts as done without an answer, so missing settings cannot hold the player at the
    // start.
    EXPECT_TRUE(Gate()->Done());
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Error, "ConsentGate: the legal-terms popup cannot be shown"));
    EXPECT_EQ(eng->Find("User Consent Canvas"), nullptr);
    // Nothing is stored as if the player had answered, neither the terms nor the mark that the ads
    // question was asked.
    EXPECT_FALSE(store->HasKey(kLegalKey));
    EXPECT_FALSE(store->HasKey(kAskedKey));
}

}  // namespace

using SettingsConsentTest = trayfultest::GameFixture;

// Runs on the full game fixture, not the consent one, because the way in is a button of the
// settings popup.
TEST_F(SettingsConsentTest, SettingsOfferTheAdsQuestionAgain) {
    SetUpGame();
    // Drops the events of the set-up, so a popup shown then cannot satisfy the check at the end.
    engine::Trace::ClearCaptured();
    engine::UIManager::current()->GetPopup("PopupSettings")->Show();
    eng->Step();
    engine::GameObject* ads = nullptr;
    for (auto* b : eng->FindObjectsOfType<engine::Button>())
        if (b->gameObject().name == "Ads") ads = &b->gameObject();
    ASSERT_NE(ads, nullptr);
    engine::Rect r = ads->GetComponent<engine::RectTransform>()->WorldRect();
    input->Tap({r.x + r.width / 2, r.y + r.height / 2});
    eng->StepFrames(4);
    bool shown = false;
    // One matching event is enough. The trace proves the popup was opened by the tap, whichever
    // object it lives under.
    for (auto& line : TraceOf("popup_shown")) shown |= line["popup"] == "PersonalizedAds";
    EXPECT_TRUE(shown) << "the personalised-ads popup opens again";
}

namespace {

/// What another process would read from the store file right now: a second connection, opened
/// beside the game's, sees only what was written through.
int StoredInt(const std::filesystem::path& file, const std::string& key) {
    auto other = engine::KeyValueStore::OpenFile(file);
    // A missing key gives -1. The fallback -7 differs from that and from the answers 0 and 1, so
    // it cannot be mistaken for any of them.
    return other->HasKey(key) ? other->GetInt(key, -7) : -1;
}

}  // namespace

TEST_F(ConsentGateTest, EveryAnswerIsOnDiskTheMomentItIsGiven) {
    // No pause, no quit, no periodic save in between: the frames after a tap are all a killed
    // process would have had.
    const std::filesystem::path file =
        std::filesystem::path(::testing::TempDir()) / ("consent-durable-" + std::to_string(::getpid()) + ".sqlite");
    std::filesystem::remove(file);
    engine::Trace::SetCapture(true);
    engine::Trace::ClearCaptured();
    // An interval of a thousand million seconds puts the periodic save far beyond the test, so a
    // value found in the file was written because of the answer.
    Launch(engine::KeyValueStore::OpenFile(file, {.autoSaveSeconds = 1e9}));

    Answer("LegalTerms", "ACCEPT");
    EXPECT_EQ(StoredInt(file, kLegalKey), 1);
    // Accepting the terms must not already mark the ads question as asked, or a process killed
    // here would skip it next time.
    EXPECT_EQ(StoredInt(file, kAskedKey), -1);
    Answer("PersonalizedAds", "DENY");
    EXPECT_EQ(StoredInt(file, kAdsKey), 0) << "the \"Don't allow\" is kept";
    EXPECT_EQ(StoredInt(file, kAskedKey), 1);
    std::vector<std::string> saved;
    // Joins key and value into one string, such as the key followed by "=1", so one comparison
    // covers keys, values and order.
    for (auto& line : engine::Trace::Captured())
        if (line["kind"] == "consent_saved") saved.push_back(line["key"].get<std::string>() + "=" + line["value"].dump());
    // The two consents are traced in the order answered. The asked mark reaches the disk too but
    // has no event of this kind.
    EXPECT_EQ(saved, (std::vector<std::string>{kLegalKey + "=1", kAdsKey + "=0"}));

    // The answer changed from the settings screen is kept the same way.
    engine::Detach(ConsentGate::ShowPersonalizedAdsAgain());
    // Gives the popup time to appear before Answer looks for it.
    eng->StepFrames(2);
    Answer("PersonalizedAds", "ACCEPT");
    EXPECT_EQ(StoredInt(file, kAdsKey), 1);
    // Quit comes before the file is removed, so the store has been saved and closed by then.
    Quit();
    engine::Trace::SetCapture(false);
    engine::Trace::ClearCaptured();
    std::filesystem::remove(file);
}
