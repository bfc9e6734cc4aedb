/*
 * Exercises the analytics side of user consent: the events a popup raises, the user properties
 * sent with them, and the tracker's stored record. A popup test opens a popup, answers it and
 * steps the engine until its task is done, while an EventRecorder collects what the trackers
 * raise. Module and store are shared state, so tests that compare several setups reset the module,
 * or the consent, between rounds.
 */
#include "packages/user-consent-module/Runtime/Scripts/AnalyticsTracker/UserConsentTracker.h"

#include "ConsentTestSupport.h"
#include "packages/user-consent-module/Runtime/Scripts/AnalyticsTracker/AFakeAnalyticsTracker.h"
#include "packages/user-consent-module/Runtime/Scripts/AnalyticsTracker/AFakeAnalyticsUserData.h"
#include "packages/user-consent-module/Runtime/Scripts/AnalyticsTracker/AnalyticsEvents_UserConsent.h"
#include "packages/user-consent-module/Runtime/Scripts/AnalyticsTracker/UserConsentUserData.h"
#include "packages/user-consent-module/Runtime/Scripts/LegalTerms.h"
#include "packages/user-consent-module/Runtime/Scripts/PersonalizedAds.h"
#include "packages/user-consent-module/Runtime/Scripts/UserConsentSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using consenttest::EConsent;
using consenttest::EventRecorder;
using TModules::Analytics::ETrackingEndpoint;
using TModules::UserConsent::AnalyticsEvents_UserConsent;
using TModules::UserConsent::PersonalizedAds;
using TModules::UserConsent::UserConsentModule;
using TModules::UserConsent::UserConsentModuleTestAccess;
using TModules::UserConsent::UserConsentSettings;
using TModules::UserConsent::UserConsentTracker;
using TModules::UserConsent::UserConsentUserData;
using ::testing::ElementsAre;

// The base SetUp resets the module and installs the store, so platform and assets are set after
// it.
struct ConsentAnalyticsTest : consenttest::ConsentFixture {
    void SetUp() override {
        ConsentFixture::SetUp();
        UserConsentModuleTestAccess::UsePlatform(engine::RuntimePlatform::Android);  // GAID, whatever the flavour
        UseAssets("standard");
    }
    /// What the analytics module would gather from the consent tracker for one event.
    static engine::ValueDictionary UserProperties() {
        // A fatal assertion cannot be used in a function that returns a value, so a failed
        // Populate is recorded here and the caller still gets whatever was added.
        engine::ValueDictionary properties;
        EXPECT_TRUE(UserConsentModule::settings()->tracker().GetUserData().Populate(properties));
        return properties;
    }
    static std::string Text(const engine::ValueDictionary& d) {
        std::string out;
        // The separator is chosen while out still holds only the earlier entries, so the first
        // pair gets no leading space: "ads_personalized=True isLAT=True".
        for (const auto& e : d) out += (out.empty() ? "" : " ") + e.key + "=" + engine::ToText(e.value);
        return out;
    }
};

TEST_F(ConsentAnalyticsTest, ThePersonalizedAdsPopupIsReportedBeforeItIsBuiltAndAfterItsAnswerIsStored) {
    struct Case {
        EConsent answer;
        const char* button;
        bool adsPersonalized;
    };
    // CANCEL stores no answer, so the True left by the previous round's ResetConsent is still what
    // gets reported.
    const Case cases[] = {
        {EConsent::DENY, "deny", false},
        {EConsent::ACCEPT, "accept", true},
        {EConsent::CANCEL, "cancel", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        std::vector<std::string> when;  // what the world looked like as each event went out
        // The callback runs while the event is being raised, so it samples the canvas and the
        // properties at that moment, not after the popup has finished. It writes to when by
        // reference, which is therefore declared before the recorder and outlives it.
        EventRecorder recorder([&](const EventRecorder::Event&) {
            when.push_back(std::string(ConsentCanvas() ? "canvas" : "no canvas") + ", " + Text(UserProperties()));
        });
        engine::Task<> show = UserConsentModule::personalizedAds().ShowPopupAsync();
        Answer(c.answer);
        ASSERT_TRUE(StepUntilDone(show));

        EXPECT_THAT(recorder.Texts(),
                    ElementsAre("POPUP_SCREEN_SHOWN name=personalized_ads screen_stage=0",
                                std::string("POPUP_SCREEN_CLICKED name=personalized_ads screen_stage=0 button=") + c.button));
        for (const auto& e : recorder.events) EXPECT_EQ(e.endPoint, ETrackingEndpoint::AMPLITUDE);
        // Fatal, because the lines below index both entries. The callback adds one entry for each
        // recorded event, so this also covers events[0].
        ASSERT_EQ(when.size(), 2u);
        EXPECT_EQ(when[0], "no canvas, ads_personalized=True isLAT=True");
        // For DENY the first sample reads True and this one False: the answer is stored between
        // the two events. The canvas is already gone by then as well.
        EXPECT_EQ(when[1], std::string("no canvas, ads_personalized=") + (c.adsPersonalized ? "True" : "False") +
                               " isLAT=True")
            << "the clicked event already carries the new value";
        // The text comparison above sees only "0", so the number's type is checked separately.
        ASSERT_NE(recorder.events[0].data->TryGet("screen_stage"), nullptr);
        EXPECT_EQ(recorder.events[0].data->TryGet("screen_stage")->Kind(), engine::ValueKind::Int32);
        // Stores the default, true, again. Without this the 0 stored by DENY would make the ACCEPT
        // round's first event report ads_personalized=False.
        UserConsentModule::personalizedAds().ResetConsent();
    }
}

// The recorder listens before the popup opens, so an event on showing or on clicking would be
// caught. The popup is answered and its task finished before the list is checked.
TEST_F(ConsentAnalyticsTest, TheLegalTermsPopupReportsNothing) {
    EventRecorder recorder;
    engine::Task<> show = UserConsentModule::legalTerms().ShowPopupAsync();
    Answer(EConsent::DENY);
    ASSERT_TRUE(StepUntilDone(show));
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(ConsentAnalyticsTest, TheUserPropertiesFollowTheConsentAndTheProvider) {
    struct Case {
        engine::RuntimePlatform platform;
        int storedAds;  // -1: nothing stored
        const char* properties;
    };
    // The first row reads the default because nothing is stored. isLAT follows the platform and
    // not the consent: it stays True on Android when the stored value changes.
    const Case cases[] = {
        {engine::RuntimePlatform::Android, -1, "ads_personalized=True isLAT=True"},
        {engine::RuntimePlatform::Android, 0, "ads_personalized=False isLAT=True"},
        {engine::RuntimePlatform::IPhonePlayer, 1, "ads_personalized=True isLAT=False"},  // the default device
    };
    for (const Case& c : cases) {
        // Consent is cached after its first read, so each round starts with a fresh module and
        // fills the store before UserProperties reads it. DeleteAll keeps one round's stored value
        // out of the next.
        UserConsentModuleTestAccess::Reset();
        UserConsentModuleTestAccess::UsePlatform(c.platform);
        UseAssets("standard");
        store->DeleteAll();
        if (c.storedAds >= 0) store->SetInt(PersonalizedAds::PLAYER_PREFS_KEY, c.storedAds);
        EXPECT_EQ(Text(UserProperties()), c.properties);
    }
}

// Asking for the record is enough to have it in the store: nothing here saves it explicitly. The
// address comparison at the end shows that a second call returns the same object.
TEST_F(ConsentAnalyticsTest, TheTrackerKeepsItsRecordUnderTheModulesName) {
    UserConsentTracker& tracker = UserConsentModule::settings()->tracker();
    EXPECT_EQ(tracker.playerPrefsKey(), "UserConsent_Analytics_UserData");
    TModules::Analytics::AUserData& record = tracker.GetUserData();
    EXPECT_EQ(record.playerPrefsKey, "UserConsent_Analytics_UserData");
    EXPECT_TRUE(record.IsValid());
    EXPECT_EQ(store->GetString("UserConsent_Analytics_UserData"), R"({"playerPrefsKey":"UserConsent_Analytics_UserData"})");
    EXPECT_EQ(&tracker.GetUserData(), &record) << "loaded once";
}

// The "standard" settings refer to a tracker asset, recognisable by its path. With "minimal" the
// settings make a tracker on request and return that same one afterwards. The pointer named
// belongs to the first setup and is not used after the Reset.
TEST_F(ConsentAnalyticsTest, TheSettingsTrackerIsTheNamedOneOrOneKeptByTheSettings) {
    UserConsentSettings* named = UserConsentModule::settings();
    EXPECT_EQ(named->tracker().path, "Data/Consent/NamedTracker");

    UserConsentModuleTestAccess::Reset();
    UseAssets("minimal");
    UserConsentSettings* plain = UserConsentModule::settings();
    ASSERT_NE(plain, nullptr);
    UserConsentTracker& made = plain->tracker();
    EXPECT_TRUE(made.path.empty()) << "made in code, not loaded";
    EXPECT_EQ(&plain->tracker(), &made) << "kept";
    EXPECT_EQ(made.playerPrefsKey(), "UserConsent_Analytics_UserData");
}

/// A module tracker that keeps the default module name: its asset's name.
class NamedModuleTracker : public TModules::UserConsent::AModuleAnalyticsTracker<UserConsentUserData> {};

// Without an override the key is the asset's name, unlike UserConsentTracker, whose key is fixed.
// The event names are pinned here too, since they are the first word of each reported event.
TEST_F(ConsentAnalyticsTest, AModuleTrackerDefaultsToItsAssetsName) {
    NamedModuleTracker tracker;
    tracker.name = "Ads_Module";
    EXPECT_EQ(tracker.playerPrefsKey(), "Ads_Module");
    EXPECT_EQ(AnalyticsEvents_UserConsent::POPUP_SCREEN_SHOWN, "POPUP_SCREEN_SHOWN");
    EXPECT_EQ(AnalyticsEvents_UserConsent::POPUP_SCREEN_CLICKED, "POPUP_SCREEN_CLICKED");
}

// A record that is valid at once and adds a single entry, giving FakeTracker a concrete type to
// create.
struct FakeRecord : TModules::UserConsent::AFakeAnalyticsUserData {
    void InitializeUserData() override {}
    bool IsValid() const override { return true; }
    bool Populate(engine::ValueDictionary& d) const override { return d.Add("fake", true); }
};
// The using declarations make these base members public here, so the test can call them directly.
struct FakeTracker : TModules::UserConsent::AFakeAnalyticsTracker<FakeRecord> {
    using AFakeAnalyticsTracker::eventData;
    using AFakeAnalyticsTracker::TrackEvent;
    using AFakeAnalyticsTracker::TrackRevenue;
    using AFakeAnalyticsTracker::userData;
};

// The recorder listens to the real trackers' shared listener list, so an empty recorder shows that
// neither Track call reaches it. The store check at the end covers the record reads as well as the
// calls.
TEST_F(ConsentAnalyticsTest, TheStandAloneTwinsReportNothingAndKeepNothing) {
    EventRecorder recorder;
    FakeTracker tracker;
    EXPECT_EQ(tracker.executionOrder(), 0);
    EXPECT_FALSE(tracker.interruptionToken.isActive);
    EXPECT_TRUE(tracker.eventData.Empty());
    EXPECT_NE(tracker.userData(), tracker.userData()) << "a new record on every read";
    tracker.eventData.Add("level", 1);
    tracker.TrackEvent("LEVEL_START", &tracker.eventData);
    tracker.TrackRevenue("coins", 1, 0.99f);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_FALSE(store->HasUnsavedChanges());
}

}  // namespace
