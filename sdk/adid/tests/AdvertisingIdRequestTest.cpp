/*
 * Checks how environment variables become a configuration, and that a request is either refused
 * without a callback or answered once on another thread. The parsing test feeds FromEnvironment
 * from a map and so leaves the real environment alone; the request tests set their configuration
 * with Configure. WaitForAnswers joins the answer threads before results are read.
 */
#include "sdk/adid/AdvertisingIdRequest.h"

#include "engine/log/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>

namespace {

using sdk::adid::AdvertisingIdConfig;
using sdk::adid::AdvertisingIdRequest;

struct AdvertisingIdRequestTest : ::testing::Test {
    // The configuration is process-wide, so it is dropped after each test. A test that holds
    // answers has to release them before it ends, since the wait comes first here.
    void TearDown() override {
        AdvertisingIdRequest::WaitForAnswers();
        AdvertisingIdRequest::UseEnvironment();
    }
};

// An unreadable value costs only its own setting: "yes" turns tracking off and "-5" leaves the
// delay at 0, but both rows stay supported with identifier "abc". The last row shows that a
// tracking variable alone does not make the platform supported.
TEST_F(AdvertisingIdRequestTest, TheEnvironmentGivesTheAnswerOrNoSupport) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        bool supported;
        std::string identifier;
        bool tracking;
        std::string error;
        double delaySeconds;
        const char* logged;  // nullptr: no error line
    };
    const Case cases[] = {
        {"nothing set", {}, false, "", true, "", 0, nullptr},
        {"identifier only", {{"TRAYFUL_ADVERTISING_ID", "38400000-8cf0-11bd-b23e-10b96e40000d"}}, true,
         "38400000-8cf0-11bd-b23e-10b96e40000d", true, "", 0, nullptr},
        {"tracking off", {{"TRAYFUL_ADVERTISING_ID", "abc"}, {"TRAYFUL_AD_TRACKING", "0"}}, true, "abc", false, "", 0, nullptr},
        {"tracking on", {{"TRAYFUL_ADVERTISING_ID", "abc"}, {"TRAYFUL_AD_TRACKING", "1"}}, true, "abc", true, "", 0, nullptr},
        {"unreadable tracking", {{"TRAYFUL_ADVERTISING_ID", "abc"}, {"TRAYFUL_AD_TRACKING", "yes"}}, true, "abc", false, "",
         0, "TRAYFUL_AD_TRACKING='yes'"},
        {"error and delay",
         {{"TRAYFUL_ADVERTISING_ID", ""}, {"TRAYFUL_ADVERTISING_ID_ERROR", "no play services"},
          {"TRAYFUL_ADVERTISING_ID_DELAY_MS", "250"}},
         true, "", true, "no play services", 0.25, nullptr},
        {"unreadable delay", {{"TRAYFUL_ADVERTISING_ID", "abc"}, {"TRAYFUL_ADVERTISING_ID_DELAY_MS", "-5"}}, true, "abc", true,
         "", 0, "TRAYFUL_ADVERTISING_ID_DELAY_MS='-5'"},
        {"tracking without identifier", {{"TRAYFUL_AD_TRACKING", "1"}}, false, "", true, "", 0, nullptr},
    };
    for (const Case& c : cases) {
        engine::CaptureLog cap;
        // The returned pointer belongs to a string in the row's map, which outlives the call; a
        // missing name must give nullptr, the sign for unset.
        AdvertisingIdConfig config = AdvertisingIdRequest::FromEnvironment([&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        });
        EXPECT_EQ(config.supported, c.supported) << c.name;
        EXPECT_EQ(config.identifier, c.identifier) << c.name;
        EXPECT_EQ(config.trackingEnabled, c.tracking) << c.name;
        EXPECT_EQ(config.error, c.error) << c.name;
        EXPECT_DOUBLE_EQ(config.delaySeconds, c.delaySeconds) << c.name;
        if (c.logged) EXPECT_TRUE(cap.Contains(engine::LogLevel::Error, c.logged)) << c.name;
        else EXPECT_TRUE(cap.Messages(engine::LogLevel::Error).empty()) << c.name;
    }
}

TEST_F(AdvertisingIdRequestTest, AnUnsupportedRequestIsRefusedAndNeverCalledBack) {
    AdvertisingIdRequest::Configure({});
    std::atomic<int> calls{0};
    // The counter runs for the whole process and is not reset between tests, so only the
    // difference can be checked. A refused request still adds one.
    const int64_t before = AdvertisingIdRequest::RequestCount();
    EXPECT_FALSE(AdvertisingIdRequest::RequestAdvertisingIdentifierAsync([&](std::string, bool, std::string) { ++calls; }));
    // Joins any answer thread, so a wrongly started callback would have been counted by the time
    // calls is read.
    AdvertisingIdRequest::WaitForAnswers();
    EXPECT_EQ(calls.load(), 0);
    EXPECT_EQ(AdvertisingIdRequest::RequestCount(), before + 1);
}

TEST_F(AdvertisingIdRequestTest, ASupportedRequestAnswersOnceFromAThreadOfItsOwn) {
    // Identifier and error are set together on purpose: both must arrive, since the request passes
    // them on without judging them.
    AdvertisingIdRequest::Configure({.supported = true, .identifier = "id-1", .trackingEnabled = false, .error = "late"});
    std::thread::id answeredOn;
    std::string id, error;
    // Starts as the opposite of the configured false, so the check below proves that the callback
    // wrote it.
    bool tracking = true;
    int calls = 0;
    ASSERT_TRUE(AdvertisingIdRequest::RequestAdvertisingIdentifierAsync([&](std::string a, bool t, std::string e) {
        answeredOn = std::this_thread::get_id();
        id = std::move(a);
        tracking = t;
        error = std::move(e);
        ++calls;
    }));
    AdvertisingIdRequest::WaitForAnswers();  // joins the answer thread, so its writes are visible
    EXPECT_EQ(calls, 1);
    EXPECT_NE(answeredOn, std::this_thread::get_id());
    EXPECT_EQ(id, "id-1");
    EXPECT_FALSE(tracking);
    EXPECT_EQ(error, "late");
}

}  // namespace
