/*
 * Checks which calls the Amplitude adapters make on their client, and in what order. The fake
 * client turns each call into one line of text, so a test clears the list, acts, and compares the
 * whole sequence. Initialize has to come before events are tracked. The enabled adapter remembers
 * which user properties the client has accepted and sends only the difference ahead of each event,
 * so the result of a step depends on the steps before it.
 */
#include "packages/analytics-module/Runtime/Core/Adapters/AmplitudeAdapterDisabled.h"
#include "packages/analytics-module/Runtime/Core/Adapters/AmplitudeAdapterEnabled.h"

#include "AnalyticsTestSupport.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsModuleSettings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using analyticstest::Bodies;
using engine::LogLevel;
using engine::Value;
using engine::ValueDictionary;
using TModules::Analytics::AmplitudeAdapterDisabled;
using TModules::Analytics::AmplitudeAdapterEnabled;
using TModules::Analytics::AnalyticsModuleSettings;

// Joins the entries in the dictionary's own order, as in "level=1,cohort=A", so the expected texts
// depend on that order. A null pointer and an empty dictionary both give an empty text.
std::string Text(const ValueDictionary* d) {
    std::string out;
    if (d)
        for (const auto& e : *d) out += (out.empty() ? "" : ",") + e.key + "=" + engine::ToText(e.value);
    return out;
}

// The product-analytics client as the adapter sees it: every call one line of text.
struct FakeAmplitudeClient : sdk::amplitude::IAmplitudeClient {
    std::vector<std::string> calls;
    // Makes Identify answer false. The call is still written down first, so a refused attempt
    // remains visible in the list.
    bool refuseIdentify = false;

    void SetLogging(bool on) override { calls.push_back(std::string("SetLogging ") + (on ? "on" : "off")); }
    void SetTrackingOptions(const std::vector<std::pair<std::string, bool>>& options) override {
        std::string text = "SetTrackingOptions";
        for (const auto& [k, v] : options) text += " " + k + "=" + (v ? "true" : "false");
        calls.push_back(text);
    }
    void Init(std::string_view key) override { calls.push_back("Init " + std::string(key)); }
    void SetUserId(std::string_view id) override { calls.push_back("SetUserId " + std::string(id)); }
    // The set part is written even when empty, the unset part only when it names something:
    // "Identify set{} unset{level}" against "Identify set{level=1}".
    bool Identify(const ValueDictionary& set, const std::vector<std::string>& unset) override {
        std::string text = "Identify set{" + Text(&set) + "}";
        if (!unset.empty()) {
            text += " unset{";
            for (size_t i = 0; i < unset.size(); ++i) text += (i ? "," : "") + unset[i];
            text += "}";
        }
        calls.push_back(text);
        return !refuseIdentify;
    }
    bool LogEvent(std::string_view type, const ValueDictionary* props) override {
        calls.push_back("LogEvent " + std::string(type) + " {" + Text(props) + "}");
        return true;
    }
    bool LogRevenue(std::string_view id, int quantity, double price) override {
        calls.push_back("LogRevenue " + std::string(id) + " " + std::to_string(quantity) + " " + engine::ToText(Value(price)));
        return true;
    }
    void UploadEvents() override { calls.push_back("UploadEvents"); }
};

struct AmplitudeAdapterTest : analyticstest::AnalyticsFixture {
    AnalyticsModuleSettings settings;
    FakeAmplitudeClient client;
};

// The settings say what to track and the client is told what to disable, so each flag is turned
// round: trackCity = false becomes disableCity=true. The options must stand before Init in the
// list, and the user id follows it. An empty id must cause no SetUserId call, just like a missing
// one.
TEST_F(AmplitudeAdapterTest, InitializeSetsTheTrackingOptionsBeforeTheClientStarts) {
    struct Case {
        const char* name;
        std::optional<std::string> userId;
        std::vector<std::string> calls;
    };
    settings.amplitudeApiKey = "api-key";
    settings.enableAmplitudeLogs = true;
    settings.trackCity = false;
    settings.trackCarrier = true;
    const std::string options =
        "SetTrackingOptions disableCity=true disableIPAddress=false disableIDFV=false disableIDFA=false "
        "disableCountry=false disableCarrier=false disableADID=false";
    const Case cases[] = {
        {"a custom user id", "player-1", {"SetLogging on", options, "Init api-key", "SetUserId player-1"}},
        {"an empty one leaves the id alone", "", {"SetLogging on", options, "Init api-key"}},
        {"none", std::nullopt, {"SetLogging on", options, "Init api-key"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client.calls.clear();
        // A new adapter for each case, so each Initialize starts from a state in which nothing has
        // been set up.
        AmplitudeAdapterEnabled adapter(settings, c.userId, &client);
        engine::CaptureLog log;
        adapter.Initialize();
        EXPECT_EQ(client.calls, c.calls);
        EXPECT_EQ(Bodies(log, LogLevel::Info), std::vector<std::string>{"Initialize Amplitude"});
    }
}

// One adapter runs through all the steps, because each is measured against the properties sent
// before. Going from level=1,cohort=A to level=2,cohort=A sends only level=2, and equal data sends
// no Identify at all. A key that disappears is named in the unset part. Where a difference exists,
// Identify comes before the event, so the event is logged against the new properties.
TEST_F(AmplitudeAdapterTest, EachEventSendsOnlyTheUserPropertiesThatChangedAndNeverClearsTheServer) {
    struct Step {
        const char* event;
        ValueDictionary userData;
        std::vector<std::string> calls;
    };
    // In the last step level is still 2 but its type changes from int to int64_t. The text looks
    // the same, yet it counts as a change and is sent again.
    const Step steps[] = {
        {"first", {{"level", 1}, {"cohort", "A"}},
         {"Identify set{level=1,cohort=A}", "LogEvent first {result=win}"}},
        {"nothing changed", {{"level", 1}, {"cohort", "A"}}, {"LogEvent nothing changed {result=win}"}},
        {"level up", {{"level", 2}, {"cohort", "A"}}, {"Identify set{level=2}", "LogEvent level up {result=win}"}},
        {"a new key and a gone one", {{"level", 2}, {"days", 3}},
         {"Identify set{days=3} unset{cohort}", "LogEvent a new key and a gone one {result=win}"}},
        {"a kind change counts", {{"level", int64_t{2}}, {"days", 3}},
         {"Identify set{level=2}", "LogEvent a kind change counts {result=win}"}},
    };
    AmplitudeAdapterEnabled adapter(settings, std::nullopt, &client);
    adapter.Initialize();
    const ValueDictionary eventData{{"result", "win"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.event);
        client.calls.clear();
        adapter.TrackEvent(s.event, &eventData, &s.userData);
        EXPECT_EQ(client.calls, s.calls);
    }
}

// Only an accepted Identify may update what the adapter believes was sent. The same user data
// therefore goes out again with "b", though it did not change since "a".
TEST_F(AmplitudeAdapterTest, ARefusedIdentifyIsSentAgainInFullWithTheNextEvent) {
    AmplitudeAdapterEnabled adapter(settings, std::nullopt, &client);
    adapter.Initialize();
    const ValueDictionary user{{"level", 1}};
    client.refuseIdentify = true;
    adapter.TrackEvent("a", nullptr, &user);
    client.refuseIdentify = false;
    client.calls.clear();
    adapter.TrackEvent("b", nullptr, &user);
    EXPECT_EQ(client.calls, (std::vector<std::string>{"Identify set{level=1}", "LogEvent b {}"}));
    client.calls.clear();
    // Null user data is treated as having no properties, so the level accepted with "b" is now
    // unset.
    adapter.TrackEvent("c", nullptr, nullptr);
    EXPECT_EQ(client.calls, (std::vector<std::string>{"Identify set{} unset{level}", "LogEvent c {}"}));
}

TEST_F(AmplitudeAdapterTest, RevenueAndUploadGoToTheClient) {
    AmplitudeAdapterEnabled adapter(settings, std::nullopt, &client);
    engine::CaptureLog log;
    // Sent before Initialize on purpose: the event must be dropped and leave exactly one error,
    // which is counted at the end.
    adapter.TrackEvent("too early", nullptr, nullptr);
    adapter.Initialize();
    client.calls.clear();
    // The float 4.99f widened to a double is about 4.98999977, yet both the client's line and the
    // log have to read 4.99.
    adapter.TrackRevenue("coins_100", 2, 4.99f);
    adapter.UploadEvents();
    EXPECT_EQ(client.calls, (std::vector<std::string>{"LogRevenue coins_100 2 4.99", "UploadEvents"}));
    EXPECT_EQ(Bodies(log, LogLevel::Info).back(), "TrackRevenue [coins_100]:\nQuantity: 2\nPrice in USD: 4.99");
    EXPECT_EQ(Bodies(log, LogLevel::Error).size(), 1u) << "an event before Initialize is dropped with one line";
}

// The four calls together may leave one log entry of any level, which is what the final count
// checks.
TEST_F(AmplitudeAdapterTest, TheDisabledAdapterOnlyLogsItsInitialization) {
    AmplitudeAdapterDisabled adapter;
    engine::CaptureLog log;
    adapter.Initialize();
    adapter.TrackEvent("e", nullptr, nullptr);
    adapter.TrackRevenue("x", 1, 1.f);
    adapter.UploadEvents();
    EXPECT_EQ(Bodies(log, LogLevel::Info), std::vector<std::string>{"Skipping Amplitude Initialization"});
    EXPECT_EQ(log.Entries().size(), 1u);
}

}  // namespace
