/*
 * Follows the analytics user record from its creation to the forms it leaves in: the JSON it is
 * stored as, the properties it adds to an event dictionary, and its text summary. Tests of new
 * records set the manual clock or the virtual screen, call InitializeUserData and read the fields.
 * Most of the others start from FillSample, whose values and kSampleJson have to change together.
 * Where an error message is part of the result, the log is captured around the call. The tick
 * constants serve both the sample record and the TickStamp test at the end, which needs no
 * fixture.
 */
#include "packages/analytics-module/Runtime/Core/UserData/AnalyticsUserData.h"

#include "AnalyticsTestSupport.h"
#include "engine/camera/Screen.h"
#include "engine/platform/ApplicationInfo.h"
#include "packages/analytics-module/Runtime/Core/UserData/EmptyUserData.h"
#include "packages/analytics-module/Runtime/Core/UserData/TickStamp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using analyticstest::Bodies;
using engine::LogLevel;
using TModules::Analytics::AnalyticsUserData;
using TModules::Analytics::EmptyUserData;
using TModules::Analytics::TickStamp;
using ::testing::ElementsAre;

// A stamp is 2^62 plus the 100-nanosecond ticks since 0001-01-01. Here 738885 days of 864000000000
// ticks make 638396640000000000, and adding 4611686018427387904 gives this value.
constexpr int64_t kJan1st2024 = 5250082658427387904;   // 2024-01-01T00:00:00Z
// Five days more than the stamp above: 5 x 864000000000 = 4320000000000 ticks.
constexpr int64_t kJan6th2024 = 5250086978427387904;   // 2024-01-06T00:00:00Z
// Another 3661 seconds, or 36610000000 ticks, so that the time of day is not zero and shows up in
// text.
constexpr int64_t kJan6thLater = 5250087015037387904;  // 2024-01-06T01:01:01Z

/// A record with a distinct value in every field.
void FillSample(AnalyticsUserData& d) {
    d.playerPrefsKey = "AnalyticsModule_User_Data";
    d.appName = "Trayful";
    d.deviceId = "abc123";
    d.deviceType = "phone";
    d.idfa_gaid = "gaid-1";
    d.cohortDateTime = kJan1st2024;
    d.cohortDay = "2024-01-01";
    // 2024-01-01 was a Monday and the first day of its year, which is why the day number, weekday
    // and week number are all 1.
    d.cohortDayNumber = 1;
    d.cohortYearNumber = 2024;
    d.cohortWeekday = 1;
    d.cohortWeekNumber = 1;
    d.startVersion = "0.1.0";
    d.appVersion = "0.2.0";
    d.sessionCount = 3;
    d.sessionDuringDayCount = 2;
    d.daysAfterInstall = 5;
    d.activeDaysAfterInstall = 4;
    d.timeSpentInGame = 61;
    d.installParamChanged = "2024-01-02";
    d.isNewUser = false;
    d.lastSessionDateTime = kJan6th2024;
    d.pauseSessionDateTime = 0;
    d.hasOpenSession = true;
    // Later than lastSessionDateTime, so that a text showing one of the two stamps reveals which
    // one it used.
    d.lastSeen = kJan6thLater;
    d.hasPausedTime = false;
}

// Compared as exact text: member order, the lack of spaces and the unquoted numbers and booleans
// all count. The stamps need every digit, since they lie beyond 2^53, where a double no longer
// holds each integer.
const char* const kSampleJson =
    R"({"playerPrefsKey":"AnalyticsModule_User_Data","appName":"Trayful","deviceId":"abc123","deviceType":"phone",)"
    R"("idfa_gaid":"gaid-1","cohortDateTime":5250082658427387904,"cohortDay":"2024-01-01","cohortDayNumber":1,)"
    R"("cohortYearNumber":2024,"cohortWeekday":1,"cohortWeekNumber":1,"startVersion":"0.1.0","appVersion":"0.2.0",)"
    R"("sessionCount":3,"sessionDuringDayCount":2,"daysAfterInstall":5,"activeDaysAfterInstall":4,)"
    R"("timeSpentInGame":61,"installParamChanged":"2024-01-02","isNewUser":false,)"
    R"("lastSessionDateTime":5250086978427387904,"pauseSessionDateTime":0,"hasOpenSession":true,)"
    R"("lastSeen":5250087015037387904,"hasPausedTime":false})";

struct AnalyticsUserDataTest : analyticstest::AnalyticsFixture {
    void TearDown() override {
        // The virtual screen belongs to no fixture object, so a size set by one test would
        // otherwise still be there for the next.
        engine::Screen::Reset();
        AnalyticsFixture::TearDown();
    }
};

TEST_F(AnalyticsUserDataTest, ThePersistedFormHasEveryMemberInOrderWithItsType) {
    AnalyticsUserData d;
    FillSample(d);
    EXPECT_EQ(d.ToJson(), kSampleJson);
}

TEST_F(AnalyticsUserDataTest, ANewRecordTakesItsDatesFromOneReadingOfThePinnedClock) {
    AnalyticsUserData d;
    d.InitializeUserData();

    EXPECT_EQ(d.cohortDateTime, TickStamp::FromUtc(analyticstest::PinnedNow()));
    EXPECT_EQ(d.lastSessionDateTime, d.cohortDateTime);
    EXPECT_EQ(d.cohortDay, "2024-03-10");
    // 31 days of January, 29 of February and 10 of March make 70. The year began on a Monday, so
    // its weeks are whole blocks of seven and day 70, a Sunday, closes week 10.
    EXPECT_EQ(d.cohortDayNumber, 70);
    EXPECT_EQ(d.cohortYearNumber, 2024);
    EXPECT_EQ(d.cohortWeekday, 7);
    EXPECT_EQ(d.cohortWeekNumber, 10);
    EXPECT_EQ(d.appName, "Trayful");
    EXPECT_EQ(d.deviceId, engine::Application::DeviceUniqueIdentifier());
    EXPECT_EQ(d.startVersion, engine::Application::Version());
    EXPECT_EQ(d.appVersion, engine::Application::Version());
    EXPECT_TRUE(d.isNewUser);
    // Creating a record counts no session. Zero sessions and a lastSeen of 0 are a valid state, as
    // the IsValid check below confirms.
    EXPECT_EQ(d.sessionCount, 0);
    EXPECT_EQ(d.lastSeen, 0);
    EXPECT_FALSE(d.hasOpenSession);
    EXPECT_TRUE(d.IsValid());
}

TEST_F(AnalyticsUserDataTest, CohortWeekdayAndWeekNumberFollowTheMondayFirstCalendar) {
    struct Case {
        int year, month, day;
        int dayNumber, weekday, week;
    };
    // Week 1 starts on January 1 however short it is, and each Monday after that starts another;
    // ISO weeks differ and would put 2023-01-01 in the previous year. For 2012, day 1 is week 1 by
    // itself, week 2 starts on day 2, and day 366 = 2 + 52 x 7 starts week 54.
    const Case cases[] = {
        {2023, 1, 1, 1, 7, 1},       // a year that begins on a Sunday
        {2023, 1, 2, 2, 1, 2},       // its first Monday begins week 2
        {2012, 12, 31, 366, 1, 54},  // leap year begun on a Sunday: the last day is in week 54
        {2024, 12, 31, 366, 2, 53},
    };
    for (const Case& c : cases) {
        // The last second of the day: rounding up, or reading the date in a zone ahead of UTC,
        // would give the next day's numbers.
        clock().SetUtc(engine::MakeUtc(c.year, c.month, c.day, 23, 59, 59));
        AnalyticsUserData d;
        d.InitializeUserData();
        SCOPED_TRACE(d.cohortDay);
        EXPECT_EQ(d.cohortDayNumber, c.dayNumber);
        EXPECT_EQ(d.cohortYearNumber, c.year);
        EXPECT_EQ(d.cohortWeekday, c.weekday);
        EXPECT_EQ(d.cohortWeekNumber, c.week);
    }
}

TEST_F(AnalyticsUserDataTest, TheDeviceTypeComesFromTheScreenDiagonal) {
    struct Case {
        int width, height;
        float dpi;
        const char* type;
    };
    // The diagonal is sqrt(width² + height²) / dpi. The last two rows enclose the limit from both
    // sides: sqrt(36 + 14.06) = 7.08 and sqrt(36 + 11.39) = 6.88. Both are landscape, the first
    // two portrait.
    const Case cases[] = {
        {1080, 1920, 420.f, "phone"},  // about 5.2 inches
        {1600, 2560, 213.f, "tab"},    // about 14.2 inches
        {1920, 1200, 320.f, "tab"},    // 6 by 3.75 inches: 7.08, just above the limit
        {1920, 1080, 320.f, "phone"},  // 6 by 3.375 inches: 6.88
    };
    for (const Case& c : cases) {
        engine::Screen::SetVirtual(c.width, c.height, c.dpi);
        AnalyticsUserData d;
        d.InitializeUserData();
        EXPECT_EQ(d.deviceType, c.type)
            << c.width << "x" << c.height << " at " << c.dpi;
    }
}

TEST_F(AnalyticsUserDataTest, EachValidityCheckFailsWithItsOwnMessageAndOnlyTheFirstIsReported) {
    struct Case {
        std::function<void(AnalyticsUserData&)> spoil;
        const char* message;
    };
    // Strings of nothing but whitespace count as missing. A day number of 0 is refused, whereas
    // the counters are spoiled with negative values, because 0 is where a new record starts.
    const Case cases[] = {
        {[](auto& d) { d.appName = ""; }, "appName is invalid"},
        {[](auto& d) { d.deviceId = " \t"; }, "deviceId is invalid"},
        {[](auto& d) { d.cohortDay = ""; }, "cohortDay is invalid"},
        {[](auto& d) { d.startVersion = "\n"; }, "startVersion is invalid"},
        {[](auto& d) { d.cohortDayNumber = 0; }, "cohortDayNumber is invalid"},
        {[](auto& d) { d.cohortYearNumber = -1; }, "cohortYearNumber is invalid"},
        {[](auto& d) { d.appVersion = "   "; }, "appVersion is invalid"},
        {[](auto& d) { d.deviceType = ""; }, "deviceType is invalid"},
        {[](auto& d) { d.sessionCount = -2; }, "session is invalid :: -2"},
        {[](auto& d) { d.timeSpentInGame = -5; }, "timeSpentInGame is invalid :: -5"},
        {[](auto& d) {
             // Two broken fields at once: appName is checked before timeSpentInGame, so its
             // message is the one expected.
             d.timeSpentInGame = -5;
             d.appName = " ";
         },
         "appName is invalid"},
    };
    for (const Case& c : cases) {
        AnalyticsUserData d;
        FillSample(d);
        c.spoil(d);
        engine::CaptureLog cap;
        EXPECT_FALSE(d.IsValid()) << c.message;
        // A single matcher also fails on a second error, which is how stopping at the first
        // problem is proved.
        EXPECT_THAT(Bodies(cap, LogLevel::Error), ElementsAre(c.message));
    }
}

TEST_F(AnalyticsUserDataTest, PopulateAddsTheSeventeenUserPropertiesInOrder) {
    AnalyticsUserData d;
    FillSample(d);
    engine::ValueDictionary dict;
    ASSERT_TRUE(d.Populate(dict));
    // Keys do not follow the member names: deviceId goes out as uuid and sessionCount as session.
    // The module version comes from no field of the record, and bookkeeping such as lastSeen or
    // pauseSessionDateTime stays out.
    const engine::ValueDictionary expected{
        {"app", "Trayful"},
        {"uuid", "abc123"},
        {"idfa_gaid", "gaid-1"},
        {"cohort_day", "2024-01-01"},
        {"cohort_day_number", 1},
        {"cohort_year_number", 2024},
        {"cohort_weekday", 1},
        {"cohort_week_number", 1},
        {"start_version", "0.1.0"},
        {"device_type", "phone"},
        {"app_version", "0.2.0"},
        {"session", 3},
        {"days_after_install", 5},
        {"active_days_after_install", 4},
        {"time_spent_in_game", 61},
        {"install_parameters_updated", "2024-01-02"},
        {"analytics_module_version", "2.7.7"},
    };
    EXPECT_TRUE(dict == expected);
    EXPECT_EQ(dict.Count(), 17u);

    // A key another record added first keeps that value; the keys after it still go in.
    engine::ValueDictionary shared{{"session", 99}};
    engine::CaptureLog cap;
    // False reports the clash without undoing or stopping the rest: the one key already there plus
    // sixteen added ones make 17.
    EXPECT_FALSE(d.Populate(shared));
    EXPECT_EQ(shared.Count(), 17u);
    EXPECT_EQ(*shared.TryGet("session"), engine::Value(99));
    EXPECT_EQ(*shared.TryGet("analytics_module_version"), engine::Value("2.7.7"));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "'session'"));
}

TEST_F(AnalyticsUserDataTest, TheTextFormSummarisesTheRecordAndEndsWithItsPersistedForm) {
    AnalyticsUserData d;
    FillSample(d);
    // The date labelled lastLoginDateTime is lastSessionDateTime, at midnight; lastSeen would read
    // 01:01:01.
    EXPECT_EQ(d.ToString(),
              std::string("[UserData] lastLoginDateTime:2024-01-06 00:00:00 UTC\n"
                          "appName:Trayful | deviceId:abc123 | cohortDay:2024-01-01 | cohortDayNumber:1 | "
                          "cohortYearNumber:2024 | startVersion:0.1.0\n"
                          "appVersion:0.2.0 | deviceType:phone | session:3 | daysAfterInstall:5 | timeSpentInGame:61\n\n") +
                  kSampleJson);
}

TEST_F(AnalyticsUserDataTest, EmptyUserDataIsAlwaysValidAndAddsNothing) {
    EmptyUserData empty;
    engine::ValueDictionary dict{{"kept", 1}};
    EXPECT_TRUE(empty.IsValid());
    // Adding nothing still counts as success, so a false result keeps its meaning of a clash.
    EXPECT_TRUE(empty.Populate(dict));
    EXPECT_EQ(dict.Count(), 1u);
}

TEST(TickStamp, StampsCountTicksSinceYearOneWithTheUtcKindBit) {
    EXPECT_EQ(TickStamp::FromUtc(engine::MakeUtc(2024, 1, 1)), kJan1st2024);
    EXPECT_EQ(TickStamp::ToUtc(kJan1st2024), engine::MakeUtc(2024, 1, 1));
    EXPECT_EQ(TickStamp::DateTimeText(kJan6thLater), "2024-01-06 01:01:01 UTC");
    // "Never" has a date too, and an elapsed time from it that does not overflow.
    EXPECT_EQ(TickStamp::DateTimeText(0), "0001-01-01 00:00:00 UTC");
    // From stamp 0 the elapsed time is the whole tick count without the 2^62, 638396640000000000,
    // which fits well within int64_t.
    EXPECT_EQ(TickStamp::Between(0, engine::MakeUtc(2024, 1, 1)).count(), TickStamp::TicksOf(kJan1st2024));
    EXPECT_LT(TickStamp::ToUtc(0), engine::MakeUtc(1700, 1, 1));
}

}  // namespace
