/*
 * Drives the Firebase adapters against a fake client that holds back its dependency answer until a
 * test gives it. Events tracked before the answer wait in the adapter; the answer arrives on
 * another thread, and the next engine step acts on it, sending the events or giving up on them.
 * The fake turns each event it receives into one line of text, so the tests compare names,
 * converted values and order together. The readiness is shared by all enabled adapters, which is
 * why the fixture resets it around each test. Other tests cover value conversion, the naming rule,
 * and how bad names are repaired, dropped, reported and counted.
 */
#include "packages/analytics-module/Runtime/Core/Adapters/FirebaseAdapterDisabled.h"
#include "packages/analytics-module/Runtime/Core/Adapters/FirebaseAdapterEnabled.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsInspector.h"
#include "sdk/outbox/Outbox.h"

#include "AnalyticsTestSupport.h"
#include "engine/serial/NumberText.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace TModules::Analytics {
// The readiness is class-wide for the whole run; each test starts from "not yet known".
struct FirebaseAdapterTestAccess {
    static void Reset() { FirebaseAdapterEnabled::m_hasDependenciesOk.reset(); }
};
}  // namespace TModules::Analytics

namespace {

using analyticstest::Bodies;
using engine::LogLevel;
using engine::Value;
using engine::ValueDictionary;
using sdk::firebase::DependencyStatus;
using TModules::Analytics::FirebaseAdapterDisabled;
using TModules::Analytics::FirebaseAdapterEnabled;
using TModules::Analytics::FirebaseAdapterTestAccess;

// Marks the type as well as the value, so that a number and its text cannot be confused: 3 gives
// level=(double)3 and "win" gives result='win'. A parameter that is neither double nor string
// makes std::get throw and fails the test.
std::string Text(const std::vector<sdk::firebase::Parameter>& params) {
    std::string out;
    for (const auto& p : params) {
        out += (out.empty() ? "" : ",") + p.name + "=";
        if (const double* d = std::get_if<double>(&p.value)) out += "(double)" + engine::ShortestText(*d);
        else out += "'" + std::get<std::string>(p.value) + "'";
    }
    return out;
}

struct FakeFirebaseClient : sdk::firebase::IFirebaseClient {
    std::vector<std::string> events;
    std::function<void(DependencyStatus)> answer;
    const std::vector<sdk::firebase::Parameter>* lastParameters = nullptr;
    // Only stores the callback, leaving the check open for as long as the test wants.
    void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done) override { answer = std::move(done); }
    bool LogEvent(std::string_view name, std::span<const sdk::firebase::Parameter> params) override {
        // Turned into text at once, since the name and the parameters are views that need not
        // outlive the call.
        events.push_back(std::string(name) + " {" + Text({params.begin(), params.end()}) + "}");
        return true;
    }
    // Call it only after the adapter's Initialize has handed over its callback: an empty one would
    // throw inside the thread and end the process. The join means the callback has finished by the
    // time this returns, so whatever is still undone is waiting for the engine step.
    void AnswerFromAnotherThread(DependencyStatus status) {
        std::thread([&] { answer(status); }).join();
    }
};

struct FirebaseAdapterTest : analyticstest::AnalyticsFixture {
    FakeFirebaseClient client;
    void SetUp() override {
        AnalyticsFixture::SetUp();
        FirebaseAdapterTestAccess::Reset();
    }
    void TearDown() override {
        // Reset on the way out too, so that tests outside this fixture do not inherit an answer.
        FirebaseAdapterTestAccess::Reset();
        AnalyticsFixture::TearDown();
    }
};

TEST_F(FirebaseAdapterTest, EventsWaitForTheDependencyCheckAndGoOutInOrderWhenItIsOk) {
    FirebaseAdapterEnabled adapter(&client);
    engine::CaptureLog log;
    adapter.Initialize();
    const ValueDictionary data{{"level", 3}, {"result", "win"}, {"bad value", Value()}};
    adapter.TrackEvent("game_level_won", &data);
    adapter.TrackEvent("game_level_started", nullptr);
    EXPECT_TRUE(client.events.empty());
    EXPECT_EQ(adapter.eventsToTrack().size(), 2u);

    client.AnswerFromAnotherThread(DependencyStatus::Available);
    EXPECT_TRUE(client.events.empty()) << "the answer is taken on the main thread";
    eng.Step();
    // Sent in the order they were tracked. The space in "bad value" has become an underscore, the
    // empty value a fixed text, and an event without data an empty parameter list.
    EXPECT_EQ(client.events, (std::vector<std::string>{
                                 "game_level_won {level=(double)3,result='win',bad_value='__ANALYTICS_MODULE_NULL_VALUE'}",
                                 "game_level_started {}"}));
    EXPECT_TRUE(adapter.eventsToTrack().empty());
    EXPECT_EQ(FirebaseAdapterEnabled::hasDependenciesOk(), true);
    EXPECT_EQ(Bodies(log, LogLevel::Info), (std::vector<std::string>{"Initialize Firebase", "Firebase dependencies OK"}));

    adapter.TrackEvent("later", &data);
    EXPECT_EQ(client.events.back(), "later {level=(double)3,result='win',bad_value='__ANALYTICS_MODULE_NULL_VALUE'}")
        << "sent at once now";
}

TEST_F(FirebaseAdapterTest, AFailedCheckLogsOneErrorAndDropsEveryEventForTheRun) {
    FirebaseAdapterEnabled adapter(&client);
    engine::CaptureLog log;
    adapter.Initialize();
    adapter.TrackEvent("cached", nullptr);
    client.AnswerFromAnotherThread(DependencyStatus::UnavailableMissing);
    eng.Step();
    adapter.TrackEvent("after", nullptr);
    EXPECT_TRUE(client.events.empty());
    // Read without Bodies, because this message is expected to carry no module header.
    EXPECT_EQ(log.Messages(LogLevel::Error), std::vector<std::string>{"Could not resolve all Firebase dependencies: UnavailableMissing"});
    EXPECT_EQ(FirebaseAdapterEnabled::hasDependenciesOk(), false);
    // Only "cached" is in there; "after" came once the failure was known and was not stored.
    EXPECT_EQ(adapter.eventsToTrack().size(), 1u) << "the cache is left as it was, never sent";
}

TEST_F(FirebaseAdapterTest, ValuesConvertInOneFixedFormAndNoDataSharesTheEmptyArray) {
    struct Case {
        const char* name;
        Value value;
        std::string converted;
    };
    // A float goes by its shortest text: widened directly, 0.1f would become 0.10000000149011612
    // instead of 0.1. Strings that read as numbers become doubles, with outer spaces ignored and
    // the point as the only decimal sign, whatever the locale. Booleans are sent as words, not as
    // 1 and 0.
    const Case cases[] = {
        {"an integer", 3, "v=(double)3"},
        {"a long", int64_t{1} << 40, "v=(double)1099511627776"},
        {"a float", 0.1f, "v=(double)0.1"},
        {"a double", -2.5, "v=(double)-2.5"},
        {"a numeric string with spaces", " 7.25 ", "v=(double)7.25"},
        {"a string with an exponent", "1e3", "v=(double)1000"},
        {"a comma is no decimal point", "4,99", "v='4,99'"},
        {"group separators are not numbers", "1,000", "v='1,000'"},
        {"NaN stays text", "NaN", "v='NaN'"},
        {"true", true, "v='True'"},
        {"false", false, "v='False'"},
        {"text", "win", "v='win'"},
        {"none", Value(), "v='__ANALYTICS_MODULE_NULL_VALUE'"},
    };
    FirebaseAdapterEnabled adapter(&client);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ValueDictionary data{{"v", c.value}};
        // Conversion does not depend on the dependency check, so the adapter is never initialized
        // here.
        EXPECT_EQ(Text(*adapter.ConvertEventData_Firebase(&data)), c.converted);
    }
    const ValueDictionary empty;
    // Compares what the two calls return without dereferencing it: both have to refer to the same
    // array, not merely to two empty ones.
    EXPECT_EQ(adapter.ConvertEventData_Firebase(nullptr), adapter.ConvertEventData_Firebase(&empty));
    EXPECT_TRUE(adapter.ConvertEventData_Firebase(nullptr)->empty());
}

TEST_F(FirebaseAdapterTest, ValidateFirebaseParamNameReportsTheFirstProblem) {
    struct Case {
        std::string name;
        const char* error;  // nullptr: valid, nothing logged
    };
    // Forty characters pass and forty-one fail. An underscore is accepted anywhere but in first
    // place, although the message names only letters and digits. The two bytes of an accented
    // letter are refused. The empty name gets the length message, so length is tested before the
    // first character is looked at.
    const Case cases[] = {
        {"level", nullptr},
        {std::string(40, 'a'), nullptr},
        {"a_1", nullptr},
        {"9lives", "9lives doesn't match Firebase Parameters rule!\n - First character (9) must match [a-zA-Z] rule"},
        {"_x", "_x doesn't match Firebase Parameters rule!\n - First character (_) must match [a-zA-Z] rule"},
        {std::string(41, 'a'),
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa doesn't match Firebase Parameters rule!\n - Length has to be between 1 and 40"},
        {"bad-name", "bad-name doesn't match Firebase Parameters rule!\n - Must match [a-zA-Z0-9] rule"},
        {"caf\xc3\xa9", "caf\xc3\xa9 doesn't match Firebase Parameters rule!\n - Must match [a-zA-Z0-9] rule"},
        {"", " doesn't match Firebase Parameters rule!\n - Length has to be between 1 and 40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::CaptureLog log;
        EXPECT_EQ(FirebaseAdapterEnabled::ValidateFirebaseParamName(c.name), c.error == nullptr);
        if (c.error) EXPECT_EQ(log.Messages(LogLevel::Error), std::vector<std::string>{c.error});
        else EXPECT_TRUE(log.Entries().empty());
    }
}

TEST_F(FirebaseAdapterTest, BadNamesAreFixedOrDroppedWhenSentAndEachIsReportedOnce) {
    FirebaseAdapterEnabled adapter(&client);
    adapter.Initialize();
    client.AnswerFromAnotherThread(DependencyStatus::Available);
    eng.Step();
    engine::CaptureLog log;
    // One parameter for each outcome: kept, space replaced, dash replaced, dropped for its leading
    // digit, cut from 45 to 40 characters, and last a valid name that collides with the renamed
    // "bad-dash".
    const ValueDictionary data{{"good", 1}, {"with space", 2}, {"bad-dash", 3}, {"9th", 4}, {std::string(45, 'p'), 5}, {"bad_dash", 6}};
    // The second round sends the same data again and must add no log entries.
    for (int i = 0; i < 2; ++i) {
        adapter.TrackEvent("level-won", &data);
        adapter.TrackEvent("1st_event", &data);
    }
    // "bad-dash" came first and keeps bad_dash with its value 3; the later 6 is lost.
    const std::string sent = "level_won {good=(double)1,with_space=(double)2,bad_dash=(double)3," + std::string(40, 'p') + "=(double)5}";
    EXPECT_EQ(client.events, (std::vector<std::string>{sent, sent})) << "an event whose name cannot begin right is dropped";
    const auto warnings = Bodies(log, LogLevel::Warning);
    // "with space" is missing here because a space is replaced without a warning. The event's own
    // name is reported before its parameters.
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Firebase event \"level-won\" is sent as \"level_won\"",
                            "Firebase parameter \"bad-dash\" is sent as \"bad_dash\"",
                            "Firebase parameter \"9th\" is dropped",
                            "Firebase parameter \"" + std::string(45, 'p') + "\" is sent as \"" + std::string(40, 'p') + "\"",
                            "Firebase parameter bad_dash occurs twice after renaming; the second was dropped",
                            "Firebase event \"1st_event\" is dropped",
                        }));
    // The five are level-won, bad-dash, 9th, the 45-character name and 1st_event. The collision
    // adds none, since "bad_dash" by itself satisfies the rule.
    EXPECT_EQ(log.Messages(LogLevel::Error).size(), 5u) << "the rule's reason, once per bad name";
}

TEST_F(FirebaseAdapterTest, TheDisabledAdapterWarnsForEachEvent) {
    FirebaseAdapterDisabled adapter;
    engine::CaptureLog log;
    adapter.Initialize();
    adapter.TrackEvent("game_level_won", nullptr);
    adapter.TrackEvent("game_level_won", nullptr);
    EXPECT_EQ(Bodies(log, LogLevel::Info), std::vector<std::string>{"Skipping Firebase Initialization"});
    // Two copies of the same line: unlike the enabled adapter's name warnings, this one repeats
    // for every event.
    EXPECT_EQ(Bodies(log, LogLevel::Warning),
              std::vector<std::string>(2, "Trying to log events to Firebase, but Firebase is disabled! :: Event: game_level_won"));
}

}  // namespace

namespace {

TEST_F(FirebaseAdapterTest, RenamedAndRefusedEventsAreCountedOnceEachForTheInspector) {
    using TModules::Analytics::AnalyticsInspector;
    // The counts are kept by the class and not by an adapter, so they are cleared before the test
    // and again at its end.
    AnalyticsInspector::Clear();
    FirebaseAdapterEnabled adapter(&client);
    engine::CaptureLog log;
    adapter.Initialize();
    client.AnswerFromAnotherThread(DependencyStatus::Available);
    eng.Step();
    const ValueDictionary renamed{{"bad value", 1}, {"also?bad", 2}, {"fine", 3}};
    const ValueDictionary fine{{"fine", 3}};
    {
        // The block ends the scope, so each event is tracked under an id of its own.
        const sdk::OutboxEventIdScope scope("event-1");
        adapter.TrackEvent("two::bad names", &renamed);  // the event and two parameters: one renamed event
    }
    {
        const sdk::OutboxEventIdScope scope("event-2");
        adapter.TrackEvent("9_lives", &fine);  // no letter first: dropped
    }
    {
        const sdk::OutboxEventIdScope scope("event-3");
        adapter.TrackEvent("all_fine", &fine);
    }
    // The renamed event and the clean one reach the client. Three names were changed in event-1,
    // yet it adds 1 to the renamed count, and the dropped event counts only as refused.
    EXPECT_EQ(client.events.size(), 2u);
    EXPECT_EQ(AnalyticsInspector::renamed(), 1);
    EXPECT_EQ(AnalyticsInspector::refused(), 1);
    AnalyticsInspector::Clear();
}

}  // namespace
