// The game and the analytics module together, on the real service clients with outboxes of the
// test's own: consent first, the advertising-identifier rule (terms x personalised-ads answer x
// platform permission), "Ad choices" taking effect at once, the level reports, the application's
// pause, and the inspector's report.
#include "AnalyticsController.h"
#include "Analytics/AnalyticsReport.h"
#include "Analytics/Trackers/GameAnalyticsTracker.h"
#include "Consent/ConsentGate.h"
#include "GameFixture.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Popup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIManager.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsModule.h"
#include "packages/user-consent-module/tests/UserConsentTestAccess.h"
#include "sdk/adid/AdvertisingIdRequest.h"
#include "sdk/adjust/Adjust.h"
#include "sdk/amplitude/AmplitudeClient.h"
#include "sdk/facebook/FacebookClient.h"
#include "sdk/firebase/Firebase.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

using TModules::Analytics::AnalyticsModule;
using trayful::AnalyticsController;
using trayful::AnalyticsReport;

// The identifier the simulated platform reports; the tests look for it among the user properties
// when collection is allowed.
constexpr const char* kAdId = "38400000-8cf0-11bd-b23e-10b96e40000d";
// What the user properties must hold instead whenever the identifier may not be collected.
constexpr const char* kInvalid = "00000000-0000-0000-0000-000000000000";

// The three inputs of the advertising-identifier rule. The defaults allow everything but the
// terms, so a test names just what it varies.
struct Answers {
    std::optional<bool> terms;  ///< none: never answered
    bool ads = true;
    bool platform = true;       ///< the platform allows ad tracking (and has an identifier)
};

// Owns the four service clients and lends them to the module as plain pointers, so they must
// outlive the game. A test calls Launch, usually UntilSending, and then reads the clients'
// outboxes to see what was recorded for sending.
struct AnalyticsWiringTest : trayfultest::GameFixture {
    std::filesystem::path folder;
    std::unique_ptr<sdk::amplitude::AmplitudeClient> amplitude;
    std::unique_ptr<sdk::facebook::FacebookClient> facebook;
    std::unique_ptr<sdk::firebase::FirebaseClient> firebase;
    std::unique_ptr<sdk::adjust::AdjustClient> adjust;

    // Everything the game reads at its start is prepared first: consent state, outbox files, the
    // platform's identifier and the stored answers. Setting an answer after Start would test a
    // different path, a change while running.
    void Launch(Answers answers) {
        engine::Log::SetConsoleEnabled(false);
        TModules::UserConsent::UserConsentModuleTestAccess::Reset();
        // The process id and the test's name keep parallel runs apart. Launches within one test
        // share the folder, so it is emptied here each time.
        folder = std::filesystem::temp_directory_path() /
                 ("trayful-analytics-wiring-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Rows left by an earlier launch or an aborted run would upset the exact counts the tests
        // expect.
        std::filesystem::remove_all(folder);
        amplitude = std::make_unique<sdk::amplitude::AmplitudeClient>(folder / "amplitude.sqlite");
        facebook = std::make_unique<sdk::facebook::FacebookClient>(folder / "facebook.sqlite");
        firebase = std::make_unique<sdk::firebase::FirebaseClient>(folder / "firebase.sqlite");
        // No attribution: sending starts when the module stops waiting for it.
        adjust = std::make_unique<sdk::adjust::AdjustClient>(folder / "adjust.sqlite", sdk::adjust::AttributionBehaviour{.reportAttribution = false});
        // Only the permission follows the answer. The identifier stays set, so a refusal shows
        // that it is withheld, not that there was none to send.
        sdk::adid::AdvertisingIdRequest::Configure({.supported = true, .identifier = kAdId, .trackingEnabled = answers.platform});

        engine::KeyValueStore& store = StartEngine();
        // Unanswered leaves the key out altogether, which differs from declined, stored as 0.
        if (answers.terms) store.SetInt("TOS_AND_PP_1_ACCEPTED", *answers.terms ? 1 : 0);
        store.SetInt("ALLOW_PERSONALIZED_ADS_1", answers.ads ? 1 : 0);
        store.SetInt("Trayful_PersonalizedAdsAsked", 1);

        trayful::GameSetup setup;
        setup.analytics = true;
        // Hands over the clients without giving up ownership; the unique pointers stay with the
        // fixture.
        setup.analyticsServices = [this](TModules::Analytics::AnalyticsModuleServices& s) {
            s.amplitudeClient = amplitude.get();
            s.facebookClient = facebook.get();
            s.firebaseClient = firebase.get();
            s.adjustClient = adjust.get();
        };
        game = std::make_unique<trayful::Game>(*eng, setup);
        // A failed assertion here leaves Launch but not the test that called it, so later checks
        // may fail as well.
        ASSERT_TRUE(game->Start());
        eng->StepFrames(5);
    }
    /// Past the attribution wait (10 s), and the queue drained.
    void UntilSending() {
        // Half a second beyond the wait, so frame rounding cannot end the step just short of it.
        eng->StepSeconds(10.5);
        // Gives up after 200 frames and ends at once when no module exists, which is what the
        // cases without accepted terms need. It reports no failure itself; the checks that follow
        // have to notice.
        for (int i = 0; i < 200 && AnalyticsModule::instance() && !AnalyticsModule::instance()->canSendEvents(); ++i) eng->Step();
        eng->StepFrames(2);
    }
    // Also called by hand at the end of each case in the consent table, after which the framework
    // calls it once more, so every step has to tolerate a second run.
    void TearDown() override {
        // The base goes first because the running game still uses the clients through plain
        // pointers. The folder is removed last, after the clients that hold its database files are
        // gone.
        GameFixture::TearDown();
        adjust.reset();
        firebase.reset();
        facebook.reset();
        amplitude.reset();
        TModules::UserConsent::UserConsentModuleTestAccess::Reset();
        std::filesystem::remove_all(folder);
        engine::Log::SetConsoleEnabled(true);
    }

    // Copies the rows of one kind in the outbox's order. The tests read the first, last or nth of
    // them as a sequence in time, so that order must be kept.
    static std::vector<sdk::OutboxRow> Rows(sdk::Outbox& outbox, std::string_view kind) {
        std::vector<sdk::OutboxRow> out;
        for (auto& row : outbox.All())
            if (row.kind == kind) out.push_back(row);
        return out;
    }
    /// The user properties the product-analytics service holds after every identify so far.
    nlohmann::json UserProperties() {
        // Replays the rows in order, so a later value replaces an earlier one under the same key.
        // Operations other than "$set" are ignored, and with no identify rows the result is an
        // empty object.
        nlohmann::json merged = nlohmann::json::object();
        for (auto& row : Rows(amplitude->outbox(), "identify")) {
            auto p = nlohmann::json::parse(row.payload)["user_properties"];
            if (p.contains("$set"))
                for (auto& [k, v] : p["$set"].items()) merged[k] = v;
        }
        return merged;
    }
    std::vector<std::string> EventNames(sdk::Outbox& outbox) {
        std::vector<std::string> names;
        for (auto& row : Rows(outbox, "event")) names.push_back(row.name);
        return names;
    }
    // Taps the middle of the button through the input layer instead of invoking its listener, so
    // the popup must really be laid out and reachable. A popup or button that is not found fails
    // the test by name.
    void Answer(const char* popup, const char* button) {
        engine::GameObject* root = eng->Find(popup);
        ASSERT_NE(root, nullptr) << popup << " is not on screen";
        std::vector<engine::Button*> buttons;
        root->GetComponentsInChildren<engine::Button>(buttons);
        for (engine::Button* b : buttons)
            if (b->gameObject().name == button) {
                const engine::Rect r = b->gameObject().GetComponent<engine::RectTransform>()->WorldRect();
                input->Tap({r.x + r.width / 2, r.y + r.height / 2});
                // Gives the tap a few frames to be handled before the test looks at its effect.
                eng->StepFrames(4);
                return;
            }
        FAIL() << popup << " has no button " << button;
    }
};

// Runs a full launch and teardown for each row of the table and compares all four outboxes with
// the outcome expected there.
TEST_F(AnalyticsWiringTest, ConsentDecidesWhatEachClientReceives) {
    // started follows the terms alone; adTracking needs the terms, the ads answer and the platform
    // together.
    struct Case {
        Answers answers;
        bool started;
        bool adTracking;  // the advertising identifier is collected
    };
    // All four combinations are listed for accepted terms, where the other two answers matter. For
    // unanswered and declined terms a few rows suffice to show that nothing starts, even with
    // everything else allowed.
    const Case cases[] = {
        {{.terms = std::nullopt, .ads = true, .platform = true}, false, false},
        {{.terms = false, .ads = true, .platform = true}, false, false},
        {{.terms = false, .ads = false, .platform = false}, false, false},
        {{.terms = true, .ads = true, .platform = true}, true, true},
        {{.terms = true, .ads = true, .platform = false}, true, false},
        {{.terms = true, .ads = false, .platform = true}, true, false},
        {{.terms = true, .ads = false, .platform = false}, true, false},
    };
    for (const Case& c : cases) {
        const std::string label = std::string("terms ") + (c.answers.terms ? (*c.answers.terms ? "accepted" : "declined") : "unanswered") +
                                  ", ads " + (c.answers.ads ? "allowed" : "denied") + ", platform " +
                                  (c.answers.platform ? "allows" : "refuses");
        SCOPED_TRACE(label);
        Launch(c.answers);
        UntilSending();
        // Without accepted terms there must be no module at all and not a single row in any
        // outbox, not even a start record.
        if (!c.started) {
            EXPECT_EQ(AnalyticsModule::instance(), nullptr);
            EXPECT_EQ(amplitude->outbox().Count(), 0);
            EXPECT_EQ(facebook->outbox().Count(), 0);
            EXPECT_EQ(firebase->outbox().Count(), 0);
            EXPECT_EQ(adjust->outbox().Count(), 0);
            EXPECT_FALSE(AnalyticsReport::Current().present);
        } else {
            ASSERT_TRUE(AnalyticsModule::isInitialized());
            // The ads client: its start and its activation carry the collection flag.
            for (auto& row : facebook->outbox().All())
                EXPECT_EQ(nlohmann::json::parse(row.payload)["advertiser_id_collection"], c.adTracking) << row.kind;
            // Exactly one, so a client started twice would be caught.
            EXPECT_EQ(Rows(facebook->outbox(), "init").size(), 1u);
            // The product-analytics client: its options, and the identifier among the properties.
            auto init = Rows(amplitude->outbox(), "init");
            ASSERT_EQ(init.size(), 1u);
            auto options = nlohmann::json::parse(init[0].payload)["tracking_options"];
            // The options are phrased as disabling, hence the negation.
            EXPECT_EQ(options["disableADID"], !c.adTracking);
            EXPECT_EQ(options["disableIDFA"], !c.adTracking);
            const nlohmann::json user = UserProperties();
            EXPECT_EQ(user["idfa_gaid"], c.adTracking ? kAdId : kInvalid);
            // This property follows the player's answer alone. With ads allowed but the platform
            // refusing, it is true while the identifier above is the invalid one.
            EXPECT_EQ(user["ads_personalized"], c.answers.ads);
            EXPECT_EQ(user["isLAT"], true);  // the Android provider always allows tracking itself
            EXPECT_EQ(user["gamesPlayed"], 0);
            auto names = EventNames(amplitude->outbox());
            // Looked up by name anywhere in the list, so other events may come before or between
            // these.
            EXPECT_NE(std::find(names.begin(), names.end(), "LAUNCH_SESSION_STARTED"), names.end());
            EXPECT_NE(std::find(names.begin(), names.end(), "game_tracker_initialized"), names.end());
            EXPECT_EQ(Rows(adjust->outbox(), "session").size(), 1u);
        }
        // Ends this case's game and clears its files before the next Launch. If an assertion
        // leaves the loop early, the framework's own call does the work.
        TearDown();
    }
}

// Waiting alone must not start the module; accepting the terms in the popup must, without a
// restart.
TEST_F(AnalyticsWiringTest, TermsAcceptedLaterStartTheModuleThen) {
    Launch({.terms = std::nullopt});
    UntilSending();
    EXPECT_EQ(AnalyticsModule::instance(), nullptr);
    Answer("LegalTerms", "ACCEPT");
    // The wait is repeated because the module, and with it the attribution wait, begins only after
    // the answer.
    UntilSending();
    EXPECT_TRUE(AnalyticsModule::isInitialized());
    EXPECT_GT(amplitude->outbox().Count(), 0);
}

// Denies and then allows personalised ads in one running session, checking after each answer that
// the next rows of both clients follow it.
TEST_F(AnalyticsWiringTest, AdChoicesTakeEffectForWhatIsSentNext) {
    Launch({.terms = true, .ads = true, .platform = true});
    UntilSending();
    // Establishes that the identifier was being sent, so its disappearance below is a real change.
    ASSERT_EQ(UserProperties()["idfa_gaid"], kAdId);

    // The call is started without waiting for its result; the frames after it give the popup time
    // to appear before the tap.
    engine::Detach(trayful::ConsentGate::ShowPersonalizedAdsAgain());
    eng->StepFrames(2);
    Answer("PersonalizedAds", "DENY");
    eng->StepFrames(3);
    // The consent tracker's report of the answer already carries it.
    auto clicked = Rows(amplitude->outbox(), "event");
    ASSERT_FALSE(clicked.empty());
    // The click must be the latest event, so the properties read next are those in force when it
    // was reported.
    EXPECT_EQ(clicked.back().name, "POPUP_SCREEN_CLICKED");
    nlohmann::json user = UserProperties();
    EXPECT_EQ(user["ads_personalized"], false);
    EXPECT_EQ(user["idfa_gaid"], kInvalid);
    // The ads client's next event goes without the advertiser id.
    ASSERT_TRUE(facebook->LogAppEvent("probe", nullptr));
    // The last event is the probe just logged, so this reads the flag as it stands after the
    // answer.
    EXPECT_EQ(nlohmann::json::parse(Rows(facebook->outbox(), "event").back().payload)["advertiser_id_collection"], false);
    // The product-analytics client stops collecting the advertising ids from its next row on.
    auto options = Rows(amplitude->outbox(), "options");
    ASSERT_FALSE(options.empty());
    EXPECT_EQ(nlohmann::json::parse(options.back().payload)["tracking_options"]["disableADID"], true);

    engine::Detach(trayful::ConsentGate::ShowPersonalizedAdsAgain());
    eng->StepFrames(2);
    Answer("PersonalizedAds", "ACCEPT");
    // Obtaining the identifier again may take some frames, so this polls for up to 60 and stops as
    // soon as it shows. If it does not, the check below fails.
    for (int i = 0; i < 60 && UserProperties()["idfa_gaid"] != kAdId; ++i) eng->Step();
    user = UserProperties();
    EXPECT_EQ(user["ads_personalized"], true);
    EXPECT_EQ(user["idfa_gaid"], kAdId);
    ASSERT_TRUE(facebook->LogAppEvent("probe", nullptr));
    EXPECT_EQ(nlohmann::json::parse(Rows(facebook->outbox(), "event").back().payload)["advertiser_id_collection"], true);
    // The last options row counts: the denial wrote one with true, and allowing must have added
    // one with false.
    EXPECT_EQ(nlohmann::json::parse(Rows(amplitude->outbox(), "options").back().payload)["tracking_options"]["disableADID"], false);
}

// Plays a one-kind level to its win and checks the two reports it produces, then sends an event of
// its own through the same pipeline.
TEST_F(AnalyticsWiringTest, LevelReportsCarryTheLevelPlayedAndHowItEnded) {
    Launch({.terms = true, .ads = false, .platform = true});
    UntilSending();
    // Three apples are the only objective and the clock holds 60 seconds, which the sum of played
    // and left is compared with below.
    trayful::GameplayController* gc = PlayPlan({Defined("Apple", 3, true)}, 60);
    ASSERT_NE(gc, nullptr);
    // Waits until the clock runs before picking; the limit keeps a level that does not start from
    // hanging the test.
    for (int i = 0; i < 400 && !gc->timerIsRunning(); ++i) eng->Step();
    // The third apple completes the match and, as the only objective, wins the level.
    for (int n = 0; n < 3; ++n) PickAndSettle(*gc, "Apple");
    ASSERT_TRUE(gc->levelWon());
    eng->StepSeconds(2.5);  // the win announces itself after 2 s

    auto events = Rows(adjust->outbox(), "event");
    // An exact count: anything else reported between the start and the end of the level would fail
    // here.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "game_level_started");
    // The level is one-based and sent as text, like the other parameters, which is why the seconds
    // below are parsed from strings.
    EXPECT_EQ(nlohmann::json::parse(events[0].payload)["callback_params"], (nlohmann::json{{"level", "1"}}));
    EXPECT_EQ(events[1].name, "game_level_completed");
    auto params = nlohmann::json::parse(events[1].payload)["callback_params"];
    EXPECT_EQ(params["level"], "1");
    EXPECT_EQ(params["result"], "win");
    EXPECT_FALSE(params.contains("lose_reason"));
    const double left = std::stod(params["seconds_left"].get<std::string>());
    const double played = std::stod(params["seconds_played"].get<std::string>());
    // Over two seconds have passed since the win, so this also shows that the clock stopped when
    // the level ended.
    EXPECT_NEAR(left, gc->timer(), 0.01);
    EXPECT_NEAR(played + left, 60, 0.01);
    EXPECT_GT(played, 0);
    // Amplitude hears the count at its next event.
    AnalyticsController* controller = eng->FindObjectOfType<AnalyticsController>();
    ASSERT_NE(controller, nullptr);
    // The name holds spaces and punctuation on purpose, to see it rewritten on the way to the
    // service.
    controller->SendEvent("Level :: shared?", nullptr);
    eng->StepFrames(2);
    events = Rows(adjust->outbox(), "event");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].name, "level_shared") << "through the pipeline, under a name the service takes";
    EXPECT_EQ(AnalyticsController::tracker()->record().gamesPlayed, 1);
}

// Nothing is picked and the clock holds two seconds, so time is the only way this level can end.
TEST_F(AnalyticsWiringTest, ALostLevelSaysWhy) {
    Launch({.terms = true, .ads = false, .platform = true});
    UntilSending();
    trayful::GameplayController* gc = PlayPlan({Defined("Apple", 3, true)}, 2);
    ASSERT_NE(gc, nullptr);
    // Bounded, so a level that does not end fails at the next assertion instead of looping.
    for (int i = 0; i < 600 && !gc->levelEnded(); ++i) eng->Step();
    ASSERT_TRUE(gc->levelEnded());
    ASSERT_FALSE(gc->levelWon());
    eng->StepFrames(3);
    auto events = Rows(adjust->outbox(), "event");
    ASSERT_EQ(events.size(), 2u);
    auto params = nlohmann::json::parse(events[1].payload)["callback_params"];
    EXPECT_EQ(params["result"], "lose");
    EXPECT_EQ(params["lose_reason"], "time_up");
    // Compared as text, so the format matters too: a plain "0" without decimals.
    EXPECT_EQ(params["seconds_left"], "0");
}

// Pauses the application, not the level, and follows the effect through the level clock, the
// settings popup, the uploads and the reported events.
TEST_F(AnalyticsWiringTest, ThePausedApplicationStopsTheLevelAndTheSession) {
    Launch({.terms = true, .ads = false, .platform = true});
    UntilSending();
    trayful::GameplayController* gc = PlayPlan({Defined("Apple", 3, true)}, 60);
    ASSERT_NE(gc, nullptr);
    for (int i = 0; i < 400 && !gc->timerIsRunning(); ++i) eng->Step();
    // The clock's reading before the pause, compared while paused and again after resuming.
    const float before = gc->timer();

    eng->SetPaused(true);
    eng->StepSeconds(3);
    EXPECT_TRUE(gc->paused());
    EXPECT_FLOAT_EQ(gc->timer(), before) << "the level clock stands still";
    engine::Popup* settings = engine::UIManager::current()->GetPopup("PopupSettings");
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->IsVisible());
    // Uploads finish on their own time, so the test waits for them before counting the rows still
    // stored.
    amplitude->WaitForUploads();
    EXPECT_EQ(amplitude->outbox().Count("stored"), 0) << "the pause uploads what was stored";

    eng->SetPaused(false);
    eng->StepFrames(3);
    EXPECT_TRUE(settings->IsVisible()) << "the player resumes the level from the popup";
    auto events = Rows(adjust->outbox(), "event");
    // At least the level's start, the pause and the return. The checks count from the end, so
    // earlier rows do not matter.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[events.size() - 2].name, "game_application_pause");
    // The flag is sent as the text "True" or "False" with a capital, not as a JSON boolean.
    EXPECT_EQ(nlohmann::json::parse(events[events.size() - 2].payload)["callback_params"]["paused"], "True");
    EXPECT_EQ(nlohmann::json::parse(events.back().payload)["callback_params"]["paused"], "False");

    // In a level this is the Resume button; after a second of play the clock must have moved on.
    settings->FindButton("Close")->onClick.Invoke();
    eng->StepSeconds(1);
    EXPECT_LT(gc->timer(), before);

    // Quitting must close the session as the very last event and upload it, since no later frame
    // would.
    eng->NotifyQuit();
    auto names = EventNames(amplitude->outbox());
    EXPECT_EQ(names.back(), "LAUNCH_SESSION_COMPLETED");
    amplitude->WaitForUploads();
    EXPECT_EQ(amplitude->outbox().Count("stored"), 0) << "the quit uploads";
}

// Reads the report twice, first while events are held back and then after they were sent.
TEST_F(AnalyticsWiringTest, TheReportShowsTheSessionAndTheLastEventsWithTheirState) {
    Launch({.terms = true, .ads = false, .platform = true});
    // A few frames are far less than the attribution wait, so the queue is still full at this
    // point.
    eng->StepFrames(3);
    AnalyticsReport waiting = AnalyticsReport::Current();
    ASSERT_TRUE(waiting.present);
    EXPECT_FALSE(waiting.canSend);
    EXPECT_GT(waiting.pending, 0) << "held back until the install parameters may be sent";
    bool queued = false;
    // One matching entry is enough; the flag stays true once set, whatever follows.
    for (auto& e : waiting.lastEvents) queued = queued || (e.name == "LAUNCH_SESSION_STARTED" && e.state == "queued");
    EXPECT_TRUE(queued);

    UntilSending();
    AnalyticsReport report = AnalyticsReport::Current();
    EXPECT_TRUE(report.started);
    EXPECT_EQ(report.sessionNumber, 1);
    // The session starts a little after the engine's clock, so the two are compared within a
    // second.
    EXPECT_NEAR(report.sessionSeconds, eng->time().unscaledTime, 1.0);
    EXPECT_TRUE(report.canSend);
    EXPECT_EQ(report.pending, 0);
    for (auto& e : report.lastEvents) EXPECT_EQ(e.state, "sent") << e.name;
    // The three counters are added so that one check shows all of them at zero.
    EXPECT_EQ(report.refused + report.renamed + report.deduplicated, 0);
    const nlohmann::ordered_json json = report.ToJson();
    EXPECT_EQ(json["session"], 1);
    // The newest event is the last in the list, the same one the text form must show as sent.
    EXPECT_EQ(json["lastEvents"]["AMPLITUDE"].back()["name"], "game_tracker_initialized");
    const std::string text = report.ToText();
    EXPECT_NE(text.find("Session 1"), std::string::npos) << text;
    EXPECT_NE(text.find("can be sent"), std::string::npos) << text;
    // The two spaces belong to the report's layout, so changing that layout means changing this
    // text.
    EXPECT_NE(text.find("game_tracker_initialized  (sent)"), std::string::npos) << text;
}

}  // namespace
