/*
 * Exercises the two consent areas, legal terms and personalized ads, through their common base:
 * reading a consent, showing its popup, storing the answer and resetting it. A request for a popup
 * returns a task, the test closes the popup with an answer, and stepping the engine lets the task
 * store it and remove the canvas. An area reads the store once and then caches the value, so tests
 * fill the store before the first read, or reset the module to start over. The second fixture
 * starts without assets, to cover missing settings, missing templates and the end of an engine.
 */
#include "packages/user-consent-module/Runtime/Scripts/AConsentArea.h"

#include "ConsentTestSupport.h"
#include "packages/user-consent-module/Runtime/Scripts/LegalTerms.h"
#include "packages/user-consent-module/Runtime/Scripts/PersonalizedAds.h"
#include "packages/user-consent-module/Runtime/Scripts/UserConsentSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using consenttest::Bodies;
using consenttest::EConsent;
using consenttest::EventRecorder;
using consenttest::TestPopup;
using engine::LogLevel;
using TModules::UserConsent::AConsentArea;
using TModules::UserConsent::LegalTerms;
using TModules::UserConsent::PersonalizedAds;
using TModules::UserConsent::UserConsentModule;
using TModules::UserConsent::UserConsentSettings;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const std::string kLegalKey(LegalTerms::PLAYER_PREFS_KEY);
const std::string kAdsKey(PersonalizedAds::PLAYER_PREFS_KEY);

// Asks the module on each call instead of keeping a reference, because tests reset the module and
// go on using these helpers.
LegalTerms& legal() { return UserConsentModule::legalTerms(); }
PersonalizedAds& ads() { return UserConsentModule::personalizedAds(); }
// The casts give both branches of the conditional the same type, which two different derived
// classes would not have.
AConsentArea& Area(bool legalTerms) {
    return legalTerms ? static_cast<AConsentArea&>(legal()) : static_cast<AConsentArea&>(ads());
}

// The "standard" settings name the canvas and popup templates that the base SetUp has registered,
// so popups can open in these tests.
struct ConsentAreaTest : consenttest::ConsentFixture {
    void SetUp() override {
        ConsentFixture::SetUp();
        UseAssets("standard");
    }
};

// The defaults differ: legal terms count as not accepted, personalized ads as allowed. The key
// checks show that a default is only returned, not stored.
TEST_F(ConsentAreaTest, AFreshInstallReadsTheDefaultsAndWritesNothing) {
    EXPECT_FALSE(legal().consent());
    EXPECT_TRUE(ads().consent());
    EXPECT_FALSE(store->HasKey(kLegalKey));
    EXPECT_FALSE(store->HasKey(kAdsKey));
    EXPECT_FALSE(store->HasUnsavedChanges()) << "reading writes nothing";
}

TEST_F(ConsentAreaTest, StoredNumbersReadAsTrueOnlyWhenTheyAreOne) {
    struct Case {
        bool legalTerms;
        int stored;
        bool consent;
    };
    // A stored 7 gives false for ads although their default is true, so an unexpected number is
    // not treated like a missing one.
    const Case cases[] = {
        {true, 1, true}, {true, 0, false}, {true, 7, false}, {true, -1, false},
        {false, 1, true}, {false, 0, false}, {false, 7, false}, {false, 2, false},
    };
    for (const Case& c : cases) {
        TModules::UserConsent::UserConsentModuleTestAccess::Reset();  // a new run reads the store afresh
        UseAssets("standard");
        consenttest::RegisterTestTemplates();
        // The store is not cleared between rounds. It needs no clearing, as SetInt overwrites the
        // one key the round reads.
        store->SetInt(c.legalTerms ? kLegalKey : kAdsKey, c.stored);
        EXPECT_EQ(Area(c.legalTerms).consent(), c.consent) << (c.legalTerms ? kLegalKey : kAdsKey) << " = " << c.stored;
    }
}

// A string under the key counts as no answer, so ads fall back to true and the text stays in the
// store. The second read is there to show that the error is logged once.
TEST_F(ConsentAreaTest, AValueOfAnotherTypeIsReportedKeptAndTheDefaultCounts) {
    store->SetString(kAdsKey, "yes");
    engine::CaptureLog cap;
    EXPECT_TRUE(ads().consent());
    EXPECT_TRUE(ads().consent());
    EXPECT_EQ(cap.Messages(LogLevel::Error).size(), 1u) << "read once, then cached";
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "'ALLOW_PERSONALIZED_ADS_1' holds a value that is not an integer"));
    EXPECT_EQ(store->GetString(kAdsKey), "yes");
}

// The stored acceptance is checked before listeners, canvas or log are touched. The task is
// therefore complete on return, without a single engine step.
TEST_F(ConsentAreaTest, AcceptedLegalTermsFinishAtOnceWithoutCreatingOrLoggingAnything) {
    store->SetInt(kLegalKey, 1);
    int opened = 0;
    legal().AddOnOpen([&] { ++opened; });
    engine::CaptureLog cap;
    engine::Task<> show = legal().ShowPopupAsync();
    EXPECT_TRUE(show.IsCompleted());
    EXPECT_EQ(ConsentCanvas(), nullptr);
    EXPECT_TRUE(OpenPopups().empty());
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(cap.Entries().empty());
}

TEST_F(ConsentAreaTest, EachAnswerStoresItsValueLogsTheButtonAndRemovesThePopup) {
    struct Case {
        bool legalTerms;
        EConsent answer;
        std::optional<int> stored;  // nullopt: nothing stored
        bool consent;
        const char* logged;
    };
    // CANCEL stores nothing, so the consent is then the area's default: true for ads, false for
    // legal terms.
    const Case cases[] = {
        {false, EConsent::DENY, 0, false, "Personalized Ads button pressed: DENY"},
        {false, EConsent::ACCEPT, 1, true, "Personalized Ads button pressed: ACCEPT"},
        {false, EConsent::CANCEL, std::nullopt, true, "Personalized Ads button pressed: CANCEL"},
        {true, EConsent::DENY, 0, false, "Legal Terms button pressed: DENY"},
        {true, EConsent::ACCEPT, 1, true, "Legal Terms button pressed: ACCEPT"},
        {true, EConsent::CANCEL, std::nullopt, false, "Legal Terms button pressed: CANCEL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.logged));
        TModules::UserConsent::UserConsentModuleTestAccess::Reset();
        UseAssets("standard");
        consenttest::RegisterTestTemplates();
        store->DeleteAll();
        // Fetched after the Reset, and first read after DeleteAll, so no value from the previous
        // round is cached in it.
        AConsentArea& area = Area(c.legalTerms);
        engine::CaptureLog cap;

        engine::Task<> show = area.ShowPopupAsync();
        // No step has run yet: the popup is created within the call itself.
        ASSERT_EQ(OpenPopups().size(), 1u);
        EXPECT_EQ(OpenPopups()[0]->gameObject().name, c.legalTerms ? "TestLegalTerms" : "TestPersonalizedAds");
        ASSERT_NE(ConsentCanvas(), nullptr);
        EXPECT_EQ(OpenPopups()[0]->gameObject().parent(), ConsentCanvas());
        EXPECT_EQ(area.openPopupCount(), 1);
        Answer(c.answer);
        ASSERT_TRUE(StepUntilDone(show));

        EXPECT_EQ(store->HasKey(c.legalTerms ? kLegalKey : kAdsKey), c.stored.has_value());
        if (c.stored) {
            // The fallback of -1 keeps a missing key apart from a stored 0.
            EXPECT_EQ(store->GetInt(c.legalTerms ? kLegalKey : kAdsKey, -1), *c.stored);
        }
        EXPECT_EQ(area.consent(), c.consent);
        EXPECT_THAT(Bodies(cap, LogLevel::Info),
                    ElementsAre(std::string(c.legalTerms ? "Legal Terms" : "Personalized Ads") + " shown", c.logged));
        // The canvas is already removed when the task reports completion, so a caller that waits
        // for the task needs no further frame.
        EXPECT_EQ(ConsentCanvas(), nullptr);
        EXPECT_TRUE(OpenPopups().empty());
        EXPECT_EQ(area.openPopupCount(), 0);
    }
}

// All rounds share one module run. DENY stores 0 and CANCEL stores nothing, so the consent stays
// false and the next request opens a popup again; after ACCEPT a request completes at once.
TEST_F(ConsentAreaTest, LegalTermsAskAgainAfterADenialUntilAccepted) {
    for (EConsent answer : {EConsent::DENY, EConsent::CANCEL, EConsent::ACCEPT}) {
        engine::Task<> show = legal().ShowPopupAsync();
        ASSERT_EQ(OpenPopups().size(), 1u) << "shown again while not accepted";
        Answer(answer);
        ASSERT_TRUE(StepUntilDone(show));
    }
    EXPECT_TRUE(legal().consent());
    EXPECT_TRUE(legal().ShowPopupAsync().IsCompleted());
    EXPECT_TRUE(OpenPopups().empty());
}

// Resetting writes the default under the key instead of deleting it: 0 for legal terms, 1 for ads.
// Legal terms are read as true beforehand, so the false at the end shows that the cached value is
// replaced too.
TEST_F(ConsentAreaTest, ResettingStoresTheDefaultConsent) {
    store->SetInt(kLegalKey, 1);
    store->SetInt(kAdsKey, 0);
    EXPECT_TRUE(legal().consent());
    legal().ResetConsent();
    ads().ResetConsent();
    EXPECT_EQ(store->GetInt(kLegalKey, -1), 0);
    EXPECT_EQ(store->GetInt(kAdsKey, -1), 1);
    EXPECT_FALSE(legal().consent());
    EXPECT_TRUE(ads().consent());
}

TEST_F(ConsentAreaTest, OpenListenersRunBeforeTheCanvasExistsAndCloseListenersAfterItIsGone) {
    std::vector<std::string> seen;
    // Looks the canvas up on each call, so every listener records the state at the moment it runs.
    auto canvasState = [&] { return ConsentCanvas() ? "canvas" : "no canvas"; };
    const auto open = ads().AddOnOpen([&] { seen.push_back(std::string("open, ") + canvasState()); });
    const auto close = ads().AddOnClose([&] { seen.push_back(std::string("close, ") + canvasState()); });
    const auto removed = ads().AddOnClose([&] { seen.push_back("removed listener ran"); });
    // The value returned by AddOnClose identifies the listener. Removing it succeeds once, and a
    // second attempt returns false.
    EXPECT_TRUE(ads().RemoveOnClose(removed));
    EXPECT_FALSE(ads().RemoveOnClose(removed));

    engine::Task<> show = ads().ShowPopupAsync();
    // Checked without a step: the open listener has run by the time ShowPopupAsync returns, while
    // the close listener waits for the answer.
    EXPECT_THAT(seen, ElementsAre("open, no canvas"));
    Answer(EConsent::ACCEPT);
    ASSERT_TRUE(StepUntilDone(show));
    EXPECT_THAT(seen, ElementsAre("open, no canvas", "close, no canvas"));

    EXPECT_TRUE(ads().RemoveOnOpen(open));
    EXPECT_TRUE(ads().RemoveOnClose(close));
    engine::Task<> again = ads().ShowPopupAsync();
    Answer(EConsent::CANCEL);
    ASSERT_TRUE(StepUntilDone(again));
    EXPECT_EQ(seen.size(), 2u) << "removed listeners stay silent";
}

TEST_F(ConsentAreaTest, ASecondCloseIsIgnoredAndTheFirstAnswerStands) {
    engine::Task<> show = ads().ShowPopupAsync();
    ASSERT_EQ(OpenPopups().size(), 1u);
    TestPopup* popup = OpenPopups()[0];
    engine::CaptureLog cap;
    popup->Close(EConsent::DENY);
    popup->Close(EConsent::ACCEPT);
    // Read before stepping, because the popup object is gone once the task has finished.
    EXPECT_EQ(popup->consent(), EConsent::DENY);
    ASSERT_TRUE(StepUntilDone(show));
    EXPECT_EQ(store->GetInt(kAdsKey, -1), 0);
    EXPECT_THAT(Bodies(cap, LogLevel::Warning),
                ElementsAre("Popup 'TestPersonalizedAds': Close(ACCEPT) ignored, it was already closed with DENY"));
}

TEST_F(ConsentAreaTest, APopupDestroyedUnansweredCountsAsCancel) {
    // Starts from 0, not from the default, so that keeping the value can be told apart from
    // storing the default. It also shows that ads, unlike accepted legal terms, can be asked about
    // again after an answer.
    store->SetInt(kAdsKey, 0);
    bool closed = false;
    ads().AddOnClose([&] { closed = true; });
    engine::Task<> show = ads().ShowPopupAsync();
    ASSERT_NE(ConsentCanvas(), nullptr);
    // Destroying the canvas takes its child popup along without any call to Close. The task must
    // still finish, run the close listeners and bring the open count back to 0.
    engine::Destroy(ConsentCanvas());  // as when its scene unloads
    ASSERT_TRUE(StepUntilDone(show));
    EXPECT_TRUE(closed);
    EXPECT_EQ(store->GetInt(kAdsKey, -1), 0) << "nothing changes";
    EXPECT_EQ(ads().openPopupCount(), 0);
}

// Each task waits for its own popup. OpenPopups lists them in scene order, so open[1] belongs to
// the second request; its ACCEPT stores 1, and the later DENY from the first request overwrites
// that with 0.
TEST_F(ConsentAreaTest, TwoOpenPopupsAnswerOnTheirOwnAndTheLastAnswerIsStored) {
    engine::Task<> first = ads().ShowPopupAsync();
    engine::Task<> second = ads().ShowPopupAsync();
    std::vector<TestPopup*> open = OpenPopups();
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(ads().openPopupCount(), 2);
    open[1]->Close(EConsent::ACCEPT);
    ASSERT_TRUE(StepUntilDone(second));
    EXPECT_FALSE(first.IsCompleted());
    EXPECT_EQ(store->GetInt(kAdsKey, -1), 1);
    // Fetched again because the popup behind the old open[1] has been removed.
    open = OpenPopups();
    ASSERT_EQ(open.size(), 1u);
    open[0]->Close(EConsent::DENY);
    ASSERT_TRUE(StepUntilDone(first));
    EXPECT_EQ(store->GetInt(kAdsKey, -1), 0);
}

// The asset sets forceLegalTermsPopup to true while a settings object made in code has false, so a
// field name that was not matched would show up as false.
TEST_F(ConsentAreaTest, SettingsReadWithTheirFormerFieldNameAndDefaults) {
    UserConsentSettings* settings = UserConsentModule::settings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->canvas(), "TestCanvas");
    EXPECT_EQ(settings->legalTermsPopup(), "TestLegalTerms");
    EXPECT_EQ(settings->personalizedAdsPopup(), "TestPersonalizedAds");
    EXPECT_EQ(settings->nsUserTrackingUsageDescription(), "Ads that fit you");
    EXPECT_TRUE(settings->forceLegalTermsPopup) << "read from m_forceLegalTermsPopup";

    UserConsentSettings plain;
    EXPECT_EQ(plain.nsUserTrackingUsageDescription(), UserConsentSettings::DEFAULT_NS_USER_TRACKING_USAGE_DESCRIPTION);
    EXPECT_FALSE(plain.forceLegalTermsPopup);
}

// Loads no assets, so each test decides when, and whether, the module gets a resource database.
struct ConsentWithoutSettingsTest : consenttest::ConsentFixture {};

TEST_F(ConsentWithoutSettingsTest, MissingSettingsLeaveConsentsWorkingAndShowNothingUntilTheyLoad) {
    struct Case {
        const char* folder;
        const char* why;
    };
    // A null folder skips UseAssets, which leaves the module with no database at all after the
    // Reset. The other two have a database whose settings do not load.
    const Case cases[] = {{"missing", "did not load"}, {"broken", "did not load"}, {nullptr, "no resource database is set"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TModules::UserConsent::UserConsentModuleTestAccess::Reset();
        consenttest::RegisterTestTemplates();
        store->DeleteAll();
        if (c.folder) UseAssets(c.folder);
        // Set up before the module is first used in this round, because the start-up error is
        // logged on that first access.
        engine::CaptureLog cap;
        EXPECT_FALSE(legal().consent());
        EXPECT_TRUE(cap.Contains(LogLevel::Error, c.why)) << "the start-up says what is missing";
        EXPECT_EQ(UserConsentModule::settings(), nullptr);
        EXPECT_FALSE(legal().IsPopupAvailable());

        EventRecorder events;
        // The request completes at once, so code that waits for a popup does not hang when there
        // are no settings.
        engine::Task<> show = ads().ShowPopupAsync();
        EXPECT_TRUE(show.IsCompleted());
        EXPECT_TRUE(OpenPopups().empty());
        EXPECT_TRUE(events.events.empty()) << "no report of a popup nobody saw";
        ads().ResetConsent();
        EXPECT_EQ(store->GetInt(kAdsKey, -1), 1) << "consents are still stored";
    }

    // Once a database with settings comes, the next request shows the popup.
    UseAssets("minimal");
    // No Reset comes before this, so the module that failed to find settings in the last round is
    // the one that now picks them up.
    engine::Task<> show = legal().ShowPopupAsync();
    ASSERT_EQ(OpenPopups().size(), 1u);
    Answer(EConsent::ACCEPT);
    ASSERT_TRUE(StepUntilDone(show));
    EXPECT_EQ(store->GetInt(kLegalKey, -1), 1);
}

// The settings load here, but Clear has removed the templates they name. The request ends before
// the open listeners run, and no answer is stored.
TEST_F(ConsentWithoutSettingsTest, UnregisteredTemplatesAreReportedAndNothingIsShown) {
    UseAssets("standard");
    TModules::UserConsent::UserConsentTemplates::Clear();
    engine::CaptureLog cap;
    int opened = 0;
    legal().AddOnOpen([&] { ++opened; });
    EXPECT_TRUE(legal().ShowPopupAsync().IsCompleted());
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "'TestCanvas' and 'TestLegalTerms' are not both registered"));
    EXPECT_FALSE(store->HasKey(kLegalKey));
}

TEST_F(ConsentWithoutSettingsTest, TheModulesObjectsGoWithTheirEngine) {
    UseAssets("standard");
    store->SetInt(kLegalKey, 1);
    EXPECT_TRUE(legal().consent());
    EXPECT_TRUE(UserConsentModule::IsCreated());
    // Destroying the engine is enough to drop the module's objects, with no explicit Reset. The
    // fixture still owns its database, but the module no longer refers to it.
    eng.reset();
    EXPECT_FALSE(UserConsentModule::IsCreated());
    EXPECT_EQ(UserConsentModule::resources(), nullptr) << "the database belonged to that run";

    // The next run reads its own store.
    eng = std::make_unique<engine::Engine>();
    // The old store went with its engine, so both the fixture's pointer and the one the trackers
    // share must be moved to the new one. The new store is empty, so legal terms read false
    // although 1 was stored before.
    store = &engine::InstallStore(*eng, engine::KeyValueStore::InMemory());
    TModules::Analytics::AScriptableTracker<>::SetKeyValueStore(store);
    EXPECT_FALSE(legal().consent());
}

}  // namespace
