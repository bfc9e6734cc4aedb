/*
 * Drives IDFA against a scripted iOS device and a fake native library, to fix when tracking counts
 * as allowed, when the prompt appears and what is stored for the identifier. Device() sets the two
 * inputs together: the provider that IosDevice reads and the status that the native entry point
 * returns. A request either completes at once or waits for a reply, which comes from AnswerPrompt
 * on the test's own thread or from an answer thread; the test then steps frames until the
 * coroutine is done. All these controls are process-wide, so the fixture sets them again before a
 * test body runs.
 */
#include "packages/user-consent-module/Runtime/Scripts/AdvertisingIdentifier/IDFA.h"

#include "ConsentTestSupport.h"
#include "packages/user-consent-module/Runtime/Scripts/AdvertisingIdentifier/IosDevice.h"
#include "packages/user-consent-module/Runtime/Scripts/AdvertisingIdentifier/SystemVersion.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

using engine::LogLevel;
using sdk::adid::TrackingAuthorization;
using TModules::UserConsent::AAdvertisingIdentifier;
using TModules::UserConsent::IDFA;
using TModules::UserConsent::IosDevice;
using TModules::UserConsent::SystemVersion;
using Status = IDFA::TrackingAuthorizationStatus;

// Must differ from AAdvertisingIdentifier::INVALID, because the cases below need it to count as a
// usable identifier.
const std::string kRealIdfa = "6D92078A-8246-4BA4-AE5B-76104861E7DC";

// Answers with the values it was built with and can't change afterwards; to alter the device, a
// test installs a new provider.
class FakeDevice : public IosDevice::IProvider {
public:
    FakeDevice(std::string version, bool trackingEnabled, std::optional<std::string> identifier)
        : m_version(std::move(version)), m_trackingEnabled(trackingEnabled), m_identifier(std::move(identifier)) {}
    std::string systemVersion() const override { return m_version; }
    bool advertisingTrackingEnabled() const override { return m_trackingEnabled; }
    std::optional<std::string> advertisingIdentifier() const override { return m_identifier; }

private:
    std::string m_version;
    bool m_trackingEnabled;
    std::optional<std::string> m_identifier;
};

struct IdfaTest : consenttest::ConsentFixture {
    void SetUp() override {
        ConsentFixture::SetUp();
        // The stand-in of the native library, in whichever flavour this build is.
        IDFA::SetNativeBinding({&GetTrackingAuthorizationStatusExtern, &RequestTrackingAuthorizationExtern});
        // nullopt holds a prompt open until AnswerPrompt. Without it the answer would come from
        // the environment on another thread, and a test could not check the waiting state
        // reliably.
        TrackingAuthorization::SetPromptAnswer(std::nullopt);
    }
    // The status goes straight to the native side as its number, so the values of Status must
    // match the 0 to 3 of TrackingAuthorization. Setting it does not count as a prompt.
    void Device(std::string version, bool trackingEnabled, std::optional<std::string> identifier, Status status) {
        IosDevice::SetProvider(std::make_shared<FakeDevice>(std::move(version), trackingEnabled, std::move(identifier)));
        TrackingAuthorization::SetStatus(static_cast<int32_t>(status));
    }
};

// Below 14.5 no row prompts. The 13.7 rows take the permission from the system-wide switch and
// ignore the status, whereas the 14.2 rows already follow the status: switch on but NOT_DETERMINED
// is refused, switch off but AUTHORIZED is allowed. From 14.5 on, a prompt needs both
// NOT_DETERMINED and no usable identifier.
TEST_F(IdfaTest, ThePermissionAndThePromptFollowTheSystemVersionAndTheStatus) {
    struct Case {
        const char* version;
        bool trackingEnabled;  // the older system-wide switch
        std::optional<std::string> identifier;
        Status status;
        bool allowed;
        bool prompt;
    };
    // A device that reports INVALID must be treated like one that reports nothing: with 14.5 and
    // NOT_DETERMINED both rows expect a prompt, while the row with kRealIdfa expects none.
    const std::string zeros(AAdvertisingIdentifier::INVALID);
    const Case cases[] = {
        {"13.7", true, kRealIdfa, Status::NOT_DETERMINED, true, false},
        {"13.7", false, std::nullopt, Status::AUTHORIZED, false, false},
        {"14.2", true, std::nullopt, Status::NOT_DETERMINED, false, false},
        {"14.2", false, kRealIdfa, Status::AUTHORIZED, true, false},
        {"14.5", true, std::nullopt, Status::NOT_DETERMINED, false, true},
        {"14.5", true, zeros, Status::NOT_DETERMINED, false, true},
        {"14.5", true, kRealIdfa, Status::NOT_DETERMINED, false, false},
        {"14.4.2", true, std::nullopt, Status::NOT_DETERMINED, false, false},
        {"15.1", true, std::nullopt, Status::DENIED, false, false},
        {"17.0", true, std::nullopt, Status::RESTRICTED, false, false},
        {"16.4.1", false, kRealIdfa, Status::AUTHORIZED, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + ToString(c.status));
        // Reset brings the prompt count back to 0 for this row, but also clears the status and the
        // held-answer setting. Hence the order: hold prompts again, then let Device set the row's
        // status.
        TrackingAuthorization::Reset();
        TrackingAuthorization::SetPromptAnswer(std::nullopt);
        Device(c.version, c.trackingEnabled, c.identifier, c.status);
        IDFA idfa;
        EXPECT_EQ(idfa.isTrackingAllowed(), c.allowed);

        engine::Task<> request = idfa.RequestTrackingAuthorizationAsync();
        EXPECT_EQ(TrackingAuthorization::PromptCount(), c.prompt ? 1 : 0);
        if (!c.prompt) {
            EXPECT_TRUE(request.IsCompleted()) << "nothing to ask: finishes at once";
            continue;
        }
        eng->StepFrames(3);
        EXPECT_FALSE(request.IsCompleted()) << "waits for the player's answer";
        // AnswerPrompt returns false if no prompt is held. It stores AUTHORIZED before it calls
        // the reply, so the permission read afterwards already sees the new status.
        ASSERT_TRUE(TrackingAuthorization::AnswerPrompt(static_cast<int32_t>(Status::AUTHORIZED)));
        EXPECT_TRUE(StepUntilDone(request));
        EXPECT_TRUE(idfa.isTrackingAllowed()) << "the answer is the new status";
        EXPECT_EQ(TrackingAuthorization::PromptCount(), 1);
    }
}

// With an answer configured, the reply runs on an answer thread, yet the code after co_await must
// continue on the thread that steps the frames.
TEST_F(IdfaTest, AReplyFromAnotherThreadResumesTheRequestOnTheMainThread) {
    Device("15.0", true, std::nullopt, Status::NOT_DETERMINED);
    TrackingAuthorization::SetPromptAnswer(static_cast<int32_t>(Status::DENIED));
    IDFA idfa;
    // A default id equals that of no running thread, so the comparison below also fails if the
    // coroutine never got past co_await.
    std::thread::id resumedOn;
    auto ask = [&]() -> engine::Task<> {
        co_await idfa.RequestTrackingAuthorizationAsync();
        resumedOn = std::this_thread::get_id();
    };
    engine::Task<> task = ask();
    // Joins the answer thread first, so the reply has certainly arrived before stepping begins and
    // the result does not depend on thread timing.
    TrackingAuthorization::WaitForReplies();
    ASSERT_TRUE(StepUntilDone(task));
    EXPECT_EQ(resumedOn, std::this_thread::get_id());
    EXPECT_FALSE(idfa.isTrackingAllowed());
    EXPECT_EQ(TrackingAuthorization::PromptCount(), 1);
}

// The second request must join the open prompt, not show another: the count stays at 1 and a
// single answer completes both tasks.
TEST_F(IdfaTest, ARequestWhileThePromptIsOpenWaitsForThatPrompt) {
    Device("14.5", true, std::nullopt, Status::NOT_DETERMINED);
    IDFA idfa;
    engine::Task<> first = idfa.RequestTrackingAuthorizationAsync();
    engine::Task<> second = idfa.RequestTrackingAuthorizationAsync();
    EXPECT_EQ(TrackingAuthorization::PromptCount(), 1);
    ASSERT_TRUE(TrackingAuthorization::AnswerPrompt(static_cast<int32_t>(Status::DENIED)));
    EXPECT_TRUE(StepUntilDone(first));
    EXPECT_TRUE(StepUntilDone(second));
}

TEST_F(IdfaTest, TheDefaultDeviceHasNoIdentifierAndNoPermission) {
    IDFA idfa;  // IosDevice's first use sets the DefaultProvider
    engine::CaptureLog cap;
    EXPECT_EQ(IosDevice::systemVersion(), (SystemVersion{0, 0}));
    EXPECT_FALSE(idfa.isTrackingAllowed());
    engine::Task<std::optional<std::string>> get = idfa.GetAsync();
    ASSERT_TRUE(get.IsCompleted());
    EXPECT_EQ(get.Result(), std::nullopt);
    EXPECT_TRUE(store->HasKey(AAdvertisingIdentifier::PLAYER_PREFS_KEY)) << "none is stored too";
    // The fallback "unset" tells a missing key from a stored value that stands for no identifier.
    EXPECT_EQ(store->GetString(AAdvertisingIdentifier::PLAYER_PREFS_KEY, "unset"), "");
    EXPECT_TRUE(idfa.RequestTrackingAuthorizationAsync().IsCompleted()) << "0.0 is below 14.5";
    EXPECT_TRUE(cap.Messages(LogLevel::Error).empty());
}

// The task is complete without a single frame stepped, so reading the identifier on iOS involves
// no waiting; the same value must also reach the store.
TEST_F(IdfaTest, AValidDeviceIdentifierIsReturnedAndCached) {
    Device("16.0", true, kRealIdfa, Status::AUTHORIZED);
    IDFA idfa;
    engine::Task<std::optional<std::string>> get = idfa.GetAsync();
    ASSERT_TRUE(get.IsCompleted());
    EXPECT_EQ(get.Result(), kRealIdfa);
    EXPECT_EQ(store->GetString(AAdvertisingIdentifier::PLAYER_PREFS_KEY), kRealIdfa);
}

// The native side would report AUTHORIZED here, so a refused permission shows that a null entry
// point is never taken for consent. The request also has to complete, or its caller would wait for
// a reply that cannot come.
TEST_F(IdfaTest, UnboundEntryPointsAreReportedAndAskNothing) {
    IDFA::SetNativeBinding({});  // as the Android build binds them
    Device("14.5", true, std::nullopt, Status::AUTHORIZED);
    IDFA idfa;
    engine::CaptureLog cap;
    EXPECT_FALSE(idfa.isTrackingAllowed());
    EXPECT_TRUE(idfa.RequestTrackingAuthorizationAsync().IsCompleted());
    EXPECT_EQ(TrackingAuthorization::PromptCount(), 0);
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "GetTrackingAuthorizationStatusExtern is not bound"));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "RequestTrackingAuthorizationExtern is not bound"));
#if defined(TRAYFUL_PLATFORM_ANDROID)
    EXPECT_EQ(IDFA::DLL_NAME, "SOME_NONEXISTING_DLL");
    EXPECT_EQ(IDFA::DefaultBinding().getTrackingAuthorizationStatus, nullptr);
    EXPECT_EQ(IDFA::DefaultBinding().requestTrackingAuthorization, nullptr);
#else
    EXPECT_NE(IDFA::DefaultBinding().getTrackingAuthorizationStatus, nullptr);
#endif
}

// A version needs two to four numeric parts and nothing left over: "14" has too few, "1.2.3.4.5"
// too many, and "14.5beta" is rejected whole, not cut to 14.5.
TEST_F(IdfaTest, SystemVersionsReadAsDottedNumbers) {
    struct Case {
        const char* text;
        std::optional<SystemVersion> version;
    };
    const Case cases[] = {
        {"14.5", SystemVersion{14, 5}},
        {"13.7", SystemVersion{13, 7}},
        {"14.2.1", SystemVersion{14, 2, 1}},
        {"16.4.1.9", SystemVersion{16, 4, 1, 9}},
        {"0.0", SystemVersion{0, 0}},
        {"14", std::nullopt},
        {"", std::nullopt},
        {"14.", std::nullopt},
        {"14.5beta", std::nullopt},
        {"-1.2", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SystemVersion::Parse(c.text), c.version) << c.text;
    EXPECT_LT((SystemVersion{14, 2}), IDFA::m_thresholdVersion);
    // Parts compare from the left as numbers: 14.4.9 is below 14.5 because 4 < 5 settles it before
    // the 9 is looked at.
    EXPECT_LT((SystemVersion{14, 4, 9}), IDFA::m_thresholdVersion);
    // The threshold itself is included, so 14.5.0 must already fall under the prompting rules.
    EXPECT_GE((SystemVersion{14, 5, 0}), IDFA::m_thresholdVersion);
    EXPECT_GT((SystemVersion{15, 0}), IDFA::m_thresholdVersion);

    engine::CaptureLog cap;
    // Unreadable text falls back to 0.0, which is below 14.5 and therefore counts as a system
    // without the prompt; the error line is the only trace of the bad value.
    Device("fourteen", true, std::nullopt, Status::NOT_DETERMINED);
    EXPECT_EQ(IosDevice::systemVersion(), (SystemVersion{0, 0}));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "the system version 'fourteen' is not a version"));
}

}  // namespace
