/*
 * Covers the identifier check, the Android provider's caching, the thread a waiter resumes on,
 * running without a store, the choice of provider and the one-time completion source.
 * AdvertisingIdRequest plays the platform: a test configures its answer, calls a provider, waits
 * for the answer thread and then steps the engine until the task is done. Its request count keeps
 * running between tests, so they compare it with a value taken beforehand.
 */
#include "packages/user-consent-module/Runtime/Scripts/AdvertisingIdentifier/AAdvertisingIdentifier.h"

#include "ConsentTestSupport.h"
#include "packages/user-consent-module/Runtime/Scripts/AdvertisingIdentifier/GAID.h"
#include "packages/user-consent-module/Runtime/Scripts/AdvertisingIdentifier/IDFA.h"
#include "packages/user-consent-module/Runtime/Scripts/AdvertisingIdentifier/TaskCompletionSource.h"
#include "packages/user-consent-module/Runtime/Scripts/AdvertisingIdentifier/UnsupportedAdId.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace {

using consenttest::Bodies;
using engine::LogLevel;
using sdk::adid::AdvertisingIdConfig;
using sdk::adid::AdvertisingIdRequest;
using TModules::UserConsent::AAdvertisingIdentifier;
using TModules::UserConsent::GAID;
using TModules::UserConsent::IDFA;
using TModules::UserConsent::TaskCompletionSource;
using TModules::UserConsent::UnsupportedAdId;
using TModules::UserConsent::UserConsentModule;
using TModules::UserConsent::UserConsentModuleTestAccess;
using ::testing::ElementsAre;

const std::string kInvalid(AAdvertisingIdentifier::INVALID);
const std::string kKey(AAdvertisingIdentifier::PLAYER_PREFS_KEY);
const std::string kRealId = "38400000-8cf0-11bd-b23e-10b96e40000d";

struct AdvertisingIdentifierTest : consenttest::ConsentFixture {
    /// Runs GetAsync to its end; the answer thread is joined so the answer is posted by then.
    std::optional<std::string> Get(AAdvertisingIdentifier& provider) {
        engine::Task<std::optional<std::string>> task = provider.GetAsync();
        AdvertisingIdRequest::WaitForAnswers();
        // Stepping has to follow the wait: the posted answer resumes the task only when the main
        // thread runs a frame.
        EXPECT_TRUE(StepUntilDone(task)) << "GetAsync never finished";
        // A task that never finished gives nullopt, so Result() is not read from it and the
        // caller's own comparison can fail normally.
        return task.IsCompleted() ? task.Result() : std::nullopt;
    }
};

TEST_F(AdvertisingIdentifierTest, OnlyRealIdentifiersAreValid) {
    struct Case {
        std::optional<std::string> value;
        bool valid;
    };
    // Only white space and an exact match with INVALID are ruled out among real texts. The format
    // is not checked, so "x" passes, and so does INVALID with a space in front.
    const Case cases[] = {
        {std::nullopt, false},  {"", false},          {"   ", false},     {" \t\n", false},
        {kInvalid, false},      {kRealId, true},      {"x", true},       {" " + kInvalid, true},
        {"00000000-0000-0000-0000-00000000000", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AAdvertisingIdentifier::IsValid(c.value), c.valid) << (c.value ? "'" + *c.value + "'" : "none");
}

TEST_F(AdvertisingIdentifierTest, GaidCachesAValidIdentifierAndAsksAgainAfterAnInvalidOne) {
    struct Case {
        const char* name;
        std::optional<std::string> cached;
        AdvertisingIdConfig platform;
        std::string answer;     // of both calls
        std::string stored;     // after both calls
        int64_t requests;       // the platform was asked this often in two calls
        const char* error;      // the one error line expected, or nullptr
    };
    const AdvertisingIdConfig real{.supported = true, .identifier = kRealId, .trackingEnabled = true};
    // The request count shows what was cached. 1 means the first answer was stored and served to
    // the second call; 2 means INVALID was stored but not accepted as cached, so the platform was
    // asked again; 0 means a valid cached value was used although the platform had a different
    // one. With tracking disabled, the platform's real identifier is replaced by INVALID, hence 2.
    const Case cases[] = {
        {"real identifier, nothing cached", std::nullopt, real, kRealId, kRealId, 1, nullptr},
        {"tracking disabled", std::nullopt, {.supported = true, .identifier = kRealId, .trackingEnabled = false}, kInvalid,
         kInvalid, 2, nullptr},
        {"cached blanks", "   ", real, kRealId, kRealId, 1, nullptr},
        {"cached empty text", "", real, kRealId, kRealId, 1, nullptr},
        {"cached INVALID", kInvalid, real, kRealId, kRealId, 1, nullptr},
        {"cached valid identifier", "cached-id", real, "cached-id", "cached-id", 0, nullptr},
        {"no support", std::nullopt, {}, kInvalid, kInvalid, 2, nullptr},
        {"platform error", std::nullopt, {.supported = true, .identifier = kRealId, .trackingEnabled = true, .error = "no service"},
         kInvalid, kInvalid, 2, "Error while getting Advertising Identifier:\nno service"},
        {"platform answers the zero identifier", std::nullopt, {.supported = true, .identifier = kInvalid}, kInvalid, kInvalid,
         2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty store, or the identifier left by the one before would be served
        // from the cache.
        store->DeleteAll();
        if (c.cached) store->SetString(kKey, *c.cached);
        AdvertisingIdRequest::Configure(c.platform);
        GAID gaid;
        engine::CaptureLog cap;
        // The counter is not reset between cases, so only the difference is compared.
        const int64_t before = AdvertisingIdRequest::RequestCount();

        EXPECT_EQ(Get(gaid), c.answer);
        // Checked after the first call too, which shows that INVALID is written to the store and
        // not just returned.
        EXPECT_EQ(store->GetString(kKey), c.answer);
        EXPECT_EQ(Get(gaid), c.answer);
        EXPECT_EQ(store->GetString(kKey), c.stored);
        EXPECT_EQ(AdvertisingIdRequest::RequestCount() - before, c.requests);
        // Both calls reach the failing platform, so the same error line is expected twice.
        if (c.error) EXPECT_THAT(Bodies(cap, LogLevel::Error), ElementsAre(c.error, c.error));
        else EXPECT_TRUE(cap.Messages(LogLevel::Error).empty());
    }
}

TEST_F(AdvertisingIdentifierTest, AnAnswerFromTheAnswerThreadResumesTheWaiterOnTheMainThread) {
    // With hold set, the answer waits for ReleaseHeldAnswers, which gives the test a moment when
    // the task certainly cannot be complete.
    AdvertisingIdRequest::Configure({.supported = true, .identifier = kRealId, .trackingEnabled = true, .hold = true});
    GAID gaid;
    std::thread::id resumedOn;
    std::optional<std::string> answer;
    // The coroutine uses the captures through this lambda object, so the lambda must outlive the
    // task; declaring it first ensures that.
    auto wait = [&]() -> engine::Task<> {
        answer = co_await gaid.GetAsync();
        resumedOn = std::this_thread::get_id();
    };
    engine::Task<> task = wait();
    EXPECT_FALSE(task.IsCompleted()) << "the answer is held on its own thread";
    AdvertisingIdRequest::ReleaseHeldAnswers();
    AdvertisingIdRequest::WaitForAnswers();
    // The answer has been given by now, yet the waiter has not run, because no frame has been
    // stepped since.
    EXPECT_FALSE(task.IsCompleted()) << "a completion from another thread waits for the main thread's frame";
    ASSERT_TRUE(StepUntilDone(task));
    EXPECT_EQ(resumedOn, std::this_thread::get_id());
    EXPECT_EQ(answer, kRealId);
}

TEST_F(AdvertisingIdentifierTest, WithoutAStoreThePlatformIsAskedEveryTimeAndNothingIsCached) {
    AdvertisingIdRequest::Configure({.supported = true, .identifier = kRealId, .trackingEnabled = true});
    // The old engine goes before the new one is made, so two never exist together, and the
    // fixture's store pointer is cleared so that nothing uses the former store.
    eng.reset();
    store = nullptr;
    eng = std::make_unique<engine::Engine>();  // no store installed on this one
    eng->scenes().Register("Bare", [](engine::Scene&) {});
    eng->scenes().LoadSceneNow("Bare");
    GAID gaid;
    engine::CaptureLog cap;
    const int64_t before = AdvertisingIdRequest::RequestCount();
    EXPECT_EQ(Get(gaid), kRealId);
    EXPECT_EQ(Get(gaid), kRealId);
    // The same identifier costs one request when a store is present; here the second call finds
    // nothing cached and asks again.
    EXPECT_EQ(AdvertisingIdRequest::RequestCount() - before, 2);
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "no key-value store is installed"));
}

TEST_F(AdvertisingIdentifierTest, ProvidersAnswerTheirPlatformsTrackingPermission) {
    GAID gaid;
    UnsupportedAdId unsupported;
    EXPECT_TRUE(gaid.isTrackingAllowed());
    EXPECT_FALSE(unsupported.isTrackingAllowed());
    // Neither provider has a prompt to wait for: both tasks are complete on return, without a step
    // of the engine.
    EXPECT_TRUE(gaid.RequestTrackingAuthorizationAsync().IsCompleted());
    EXPECT_TRUE(unsupported.RequestTrackingAuthorizationAsync().IsCompleted());

    AdvertisingIdRequest::Configure({.supported = true, .identifier = kRealId, .trackingEnabled = true});
    const int64_t before = AdvertisingIdRequest::RequestCount();
    // The platform is set up with a real identifier on purpose: this provider still answers
    // INVALID, stores it and sends no request.
    EXPECT_EQ(Get(unsupported), kInvalid);
    EXPECT_EQ(store->GetString(kKey), kInvalid);
    EXPECT_EQ(AdvertisingIdRequest::RequestCount(), before) << "no platform to ask";
}

TEST_F(AdvertisingIdentifierTest, TheModulePicksTheProviderOfThePlatform) {
    struct Case {
        std::optional<engine::RuntimePlatform> platform;
        bool gaid;
    };
    // Without an override the expected provider depends on where the test runs: GAID on Android,
    // IDFA on any other platform.
    const bool android = engine::Application::Platform() == engine::RuntimePlatform::Android;
    const Case cases[] = {
        {engine::RuntimePlatform::Android, true},
        {engine::RuntimePlatform::IPhonePlayer, false},
        {std::nullopt, android},
    };
    for (const Case& c : cases) {
        // The provider is chosen when the module's objects are created, so the old set must be
        // gone and the platform set before the accessor is called; otherwise the previous case's
        // provider would be returned.
        UserConsentModuleTestAccess::Reset();
        UserConsentModuleTestAccess::UsePlatform(c.platform);
        AAdvertisingIdentifier& provider = UserConsentModule::advertisingIdentifier();
        EXPECT_EQ(dynamic_cast<GAID*>(&provider) != nullptr, c.gaid);
        EXPECT_EQ(dynamic_cast<IDFA*>(&provider) != nullptr, !c.gaid);
    }
}

TEST_F(AdvertisingIdentifierTest, TheModulesCompletionCompletesOnceAndSaysSoWhenAskedAgain) {
    TaskCompletionSource source;
    // Two tasks are taken from one source before it completes, to show that a single completion
    // finishes both.
    engine::Task<> first = source.task();
    engine::Task<> second = source.Task();
    EXPECT_FALSE(first.IsCompleted());
    engine::CaptureLog cap;
    // Only the first call returns true. The two repeats return false, and the log must hold an
    // error about them.
    EXPECT_TRUE(source.SetCompleted());
    EXPECT_FALSE(source.SetCompleted());
    EXPECT_FALSE(source.TrySetCompleted());
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "already completed"));
    EXPECT_TRUE(StepUntilDone(first));
    EXPECT_TRUE(StepUntilDone(second));
    EXPECT_TRUE(source.task().IsCompleted()) << "a task taken after completion is done at once";
}

}  // namespace
