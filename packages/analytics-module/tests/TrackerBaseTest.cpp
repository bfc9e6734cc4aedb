/*
 * Tests the base classes that trackers derive from: events and revenue go from a tracker to
 * listeners registered for the whole class, and user data is loaded on first use from the
 * key-value store. Recorders subscribe for as long as they live, so their scope decides what they
 * hear; listeners added by hand have to be removed by id. The fixture supplies the store and a
 * clock that the tests move forward themselves. The last tests cover the two time providers and
 * the names and numbers of the tracking enums.
 */
#include "packages/analytics-module/Runtime/Core/EventTrackers/AScriptableTracker.h"

#include "AnalyticsTestSupport.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/CustomTimeProvider.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/NoUserDataScriptableTracker.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/UtcNowProvider.h"
#include "packages/analytics-module/Runtime/Core/UserData/AnalyticsUserData.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using analyticstest::EventRecorder;
using engine::LogLevel;
using TModules::Analytics::AnalyticsUserData;
using TModules::Analytics::AScriptableTracker;
using TModules::Analytics::CustomTimeProvider;
using TModules::Analytics::EProgressionEvent;
using TModules::Analytics::ETrackingEndpoint;
using TModules::Analytics::NoUserDataScriptableTracker;
using TModules::Analytics::UtcNowProvider;
using ::testing::ElementsAre;

/// A tracker without user data that lets the test raise events and pick its order.
class SampleTracker : public NoUserDataScriptableTracker {
public:
    // Order 0 puts a tracker between those with negative and those with positive orders, so tests
    // that do not care can leave it out.
    explicit SampleTracker(int order = 0) : m_order(order) {}
    int executionOrder() const override { return m_order; }
    using AScriptableTracker<>::TrackEvent;
    using AScriptableTracker<>::TrackProgressionEvent;
    using AScriptableTracker<>::TrackRevenue;

private:
    int m_order;
};

/// A tracker holding the module's record type, to watch when it loads.
class RecordTracker : public AScriptableTracker<AnalyticsUserData> {
public:
    // The tests below read and write the store under this same text, so the two have to stay
    // equal.
    std::string playerPrefsKey() const override { return "Record_Tracker_Data"; }
    using AScriptableTracker<AnalyticsUserData>::SetUserData;
    using AScriptableTracker<AnalyticsUserData>::userData;

protected:
    // Nothing is set up here, so the record is loaded by the first call to userData() and not
    // before.
    void Initialize() override {}
};

using TrackerBaseTest = analyticstest::AnalyticsFixture;

TEST_F(TrackerBaseTest, TrackersSortByExecutionOrderWithTheSmallestIntFirst) {
    // The smallest int catches a comparison made by subtraction: that value minus 5 overflows, and
    // could put the tracker last instead of first.
    SampleTracker five(5), minusThree(-3), first(std::numeric_limits<int>::min()), zero(0);
    std::vector<AScriptableTracker<>*> trackers{&five, &zero, &first, &minusThree};
    AScriptableTracker<>::SortByExecutionOrder(trackers);
    EXPECT_THAT(trackers, ElementsAre(&first, &minusThree, &zero, &five));
}

TEST_F(TrackerBaseTest, EventsReachEveryListenerInOrderWithTheirEndpoint) {
    SampleTracker tracker;
    std::vector<std::string> heard;
    // Both recorders write into one list, which shows the order across listeners and not just
    // within each.
    EventRecorder first([&](std::string_view name) { heard.push_back("first " + std::string(name)); });
    EventRecorder second([&](std::string_view name) { heard.push_back("second " + std::string(name)); });

    engine::ValueDictionary data{{"level", 3}};
    // Names no endpoint and no data, so the checks below also fix the defaults: AMPLITUDE, and no
    // dictionary at all rather than an empty one.
    EXPECT_TRUE(tracker.TrackEvent("LEVEL_START"));
    EXPECT_TRUE(tracker.TrackEvent("LEVEL_END", &data, ETrackingEndpoint::FIREBASE));
    // A progression event is sent under the name of its enum member and goes to ADJUST without the
    // caller saying so.
    EXPECT_TRUE(tracker.TrackProgressionEvent(EProgressionEvent::D3PROGRESSION_TOP_5, nullptr));
    EXPECT_TRUE(tracker.TrackProgressionEvent(EProgressionEvent::D3PROGRESSION_TOP_20, &data));

    // Each event reaches both listeners before the next one starts, in the order they subscribed.
    EXPECT_THAT(heard, ElementsAre("first LEVEL_START", "second LEVEL_START", "first LEVEL_END", "second LEVEL_END",
                                   "first D3PROGRESSION_TOP_5", "second D3PROGRESSION_TOP_5",
                                   "first D3PROGRESSION_TOP_20", "second D3PROGRESSION_TOP_20"));
    ASSERT_EQ(first.events.size(), 4u);
    EXPECT_EQ(first.events[0].endPoint, ETrackingEndpoint::AMPLITUDE);
    EXPECT_FALSE(first.events[0].data.has_value());
    EXPECT_EQ(first.events[1].endPoint, ETrackingEndpoint::FIREBASE);
    EXPECT_EQ(first.events[1].Text(), "LEVEL_END level=3");
    EXPECT_EQ(first.events[2].endPoint, ETrackingEndpoint::ADJUST);
    EXPECT_FALSE(first.events[2].data.has_value());
    EXPECT_EQ(first.events[3].Text(), "D3PROGRESSION_TOP_20 level=3");
    EXPECT_EQ(first.events[3].endPoint, ETrackingEndpoint::ADJUST);
}

TEST_F(TrackerBaseTest, WithNoListenerAnEventGoesNowhereAndTheCallerCarriesOn) {
    SampleTracker tracker;
    {
        EventRecorder gone;  // subscribed and removed again
    }
    engine::CaptureLog cap;
    // False means that nobody was listening. It is an ordinary result, so nothing is logged and
    // nothing is thrown.
    EXPECT_FALSE(tracker.TrackEvent("LOST_EVENT"));
    EXPECT_FALSE(tracker.TrackRevenue("coins", 1, 0.99f));
    EXPECT_TRUE(cap.Entries().empty());

    EventRecorder late;
    EXPECT_TRUE(tracker.TrackEvent("LATER_EVENT"));
    EXPECT_THAT(late.Texts(), ElementsAre("LATER_EVENT"));  // nothing was kept for later
}

TEST_F(TrackerBaseTest, RemovingAnUnknownListenerChangesNothingAndAThrowingListenerHarmsNoOne) {
    SampleTracker tracker;
    // Subscribed before the recorder, so the recorder hears the event only if delivery goes on
    // past the exception.
    const auto throwing = AScriptableTracker<>::AddEventTrackedListener(
        [](std::string_view, const engine::ValueDictionary*, ETrackingEndpoint) { throw std::runtime_error("boom"); });
    EventRecorder after;
    EXPECT_FALSE(AScriptableTracker<>::RemoveEventTrackedListener(987654321));

    engine::CaptureLog cap;
    // The result is still true and the exception does not reach the caller; it is found only in
    // the log.
    EXPECT_TRUE(tracker.TrackEvent("STILL_DELIVERED"));
    EXPECT_THAT(after.Texts(), ElementsAre("STILL_DELIVERED"));
    EXPECT_TRUE(cap.Contains(LogLevel::Exception, "boom"));

    // Listeners belong to the class and not to the tracker, so this one would stay after the
    // tracker is gone. The second removal returns false because the id is no longer known.
    EXPECT_TRUE(AScriptableTracker<>::RemoveEventTrackedListener(throwing));
    EXPECT_FALSE(AScriptableTracker<>::RemoveEventTrackedListener(throwing));
}

TEST_F(TrackerBaseTest, RevenueReachesItsListenersWithItsThreeValues) {
    SampleTracker tracker;
    std::vector<std::string> heard;
    const auto id = AScriptableTracker<>::AddRevenueTrackedListener([&](std::string_view item, int32_t quantity, float price) {
        // The shortest text that reads back as the same float gives "4.99", where std::to_string
        // would give "4.990000".
        heard.push_back(std::string(item) + " x" + std::to_string(quantity) + " at " + engine::ShortestText(price));
    });
    EXPECT_TRUE(tracker.TrackRevenue("no_ads", 2, 4.99f));
    // The listener holds a reference to the local list, so it has to go before the list does.
    AScriptableTracker<>::RemoveRevenueTrackedListener(id);
    EXPECT_THAT(heard, ElementsAre("no_ads x2 at 4.99"));
}

TEST_F(TrackerBaseTest, UserDataLoadsOnceUntilItIsClearedAndThenLoadsAgain) {
    RecordTracker tracker;
    const auto& first = tracker.userData();
    first->sessionCount = 7;
    first->Save();
    // Kept to compare addresses while the tracker still holds the record: an equal pointer proves
    // that it was not loaded again.
    AnalyticsUserData* held = first.get();

    // Someone else rewrites the stored record; the held one is not read again.
    AnalyticsUserData other;
    other.InitializeUserData();
    other.playerPrefsKey = "Record_Tracker_Data";
    other.sessionCount = 40;
    // Written past the tracker, straight into the store, so the store says 40 while the held
    // record still says 7.
    store->SetString("Record_Tracker_Data", other.ToJson());
    EXPECT_EQ(tracker.userData().get(), held);
    EXPECT_EQ(tracker.userData()->sessionCount, 7);
    EXPECT_EQ(&tracker.GetUserData(), held);

    // A null record means "not loaded", so the next access reads the store and finds 40. Without
    // this, a change made elsewhere stays unseen.
    tracker.SetUserData(nullptr);
    EXPECT_EQ(tracker.userData()->sessionCount, 40);
}

TEST_F(TrackerBaseTest, ATrackerWithoutUserDataStoresItsEmptyRecordUnderNoUserData) {
    SampleTracker tracker;
    engine::ValueDictionary dict;
    // Succeeds and adds nothing: having no user data is not treated as a failure.
    EXPECT_TRUE(tracker.GetUserData().Populate(dict));
    EXPECT_TRUE(dict.Empty());
    // Asking for the record was enough to store it, with no call to Save here. The key is its
    // single member.
    EXPECT_EQ(store->GetString("NO_USER_DATA"), R"({"playerPrefsKey":"NO_USER_DATA"})");
}

TEST_F(TrackerBaseTest, WithoutAStoreUserDataIsANewRecordThatIsNotSaved) {
    // The tracker is created after this, so its first load already finds no store.
    AScriptableTracker<>::SetKeyValueStore(nullptr);
    RecordTracker tracker;
    engine::CaptureLog cap;
    // With nothing to read, the record is a fresh one and counts as a new user.
    EXPECT_TRUE(tracker.userData()->isNewUser);
    // Saving without a store must not crash; the loss is reported in the log.
    tracker.userData()->Save();
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "no key-value store is set"));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "was not saved"));
    // Looks into the fixture's own store, which still exists but is no longer the one the trackers
    // use.
    EXPECT_FALSE(store->HasKey("Record_Tracker_Data"));
}

TEST_F(TrackerBaseTest, TheNowProviderReadsTheClockOnEveryAccessAndACustomOneKeepsItsValue) {
    const auto& now = UtcNowProvider::instance();
    EXPECT_EQ(&now, &UtcNowProvider::instance());
    const engine::UtcTime before = now.time();
    // Moves the fixture's clock, not real time, so the difference is exactly 1500 ms and the test
    // does not wait.
    Advance(1.5);
    EXPECT_EQ(now.time() - before, std::chrono::milliseconds(1500));

    CustomTimeProvider custom(engine::MakeUtc(2020, 5, 1));
    Advance(10);
    // Ten seconds have passed on the clock, yet the value is unchanged; only SetTime moves it.
    EXPECT_EQ(custom.time(), engine::MakeUtc(2020, 5, 1));
    custom.SetTime(engine::MakeUtc(2021, 6, 2));
    EXPECT_EQ(custom.time(), engine::MakeUtc(2021, 6, 2));
}

TEST(TrackingEnums, NamesAreTheMemberNamesAndOtherValuesTheirNumber) {
    using TModules::Analytics::ToString;
    EXPECT_EQ(ToString(ETrackingEndpoint::AMPLITUDE), "AMPLITUDE");
    EXPECT_EQ(ToString(ETrackingEndpoint::ADJUST), "ADJUST");
    // The value 1 belongs to no member. It is written as its number, so a log or message still
    // shows what was passed.
    EXPECT_EQ(ToString(static_cast<ETrackingEndpoint>(1)), "1");
    EXPECT_FALSE(TModules::Analytics::IsDefined(static_cast<ETrackingEndpoint>(1)));
    EXPECT_EQ(ToString(EProgressionEvent::D3PROGRESSION_TOP_50), "D3PROGRESSION_TOP_50");
    // Fixes the number as well as the name, so inserting or reordering members cannot shift it
    // unnoticed.
    EXPECT_EQ(static_cast<int>(EProgressionEvent::D3PROGRESSION_TOP_50), 3050);
}

}  // namespace
