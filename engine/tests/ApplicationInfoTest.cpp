/*
 * Checks the SHA-256 hasher against fixed digests and split input, then the process-wide
 * application facts: product, version, platform, device identifier, screen density and quit flag.
 * The identifier tests read the machine's raw id themselves and compare it with what the
 * application derives. Density and the quit flag are static state shared by all tests in the
 * process, so the tests that change them put them back.
 */
#include "engine/log/Log.h"
#include "engine/platform/ApplicationInfo.h"
#include "engine/platform/Sha256.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <thread>
#include <unistd.h>

namespace engine {
namespace {

TEST(Sha256, MatchesKnownDigests) {
    struct Case { std::string message; const char* hex; };
    // Padding adds one marker byte and an 8-byte length. 55 + 1 + 8 = 64 fills one block exactly,
    // while 56 bytes spill into a second.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        // Lengths around the padding boundary: the length field fits in the block or needs another.
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Sha256::Hex(c.message), c.hex) << "length " << c.message.size();
}

TEST(Sha256, PiecewiseUpdatesMatchOneUpdate) {
    std::string message;
    // 37 is odd, so the 200 products stay distinct modulo 256 and a swapped or repeated byte
    // changes the digest.
    for (int i = 0; i < 200; ++i) message += static_cast<char>(i * 37);
    const std::string whole = Sha256::Hex(message);
    // The splits leave the first update just short of, exactly on or just past a 64-byte block, so
    // the second update must continue from a partly filled or an empty buffer. 199 leaves a single
    // byte for the second call.
    for (size_t split : {1u, 55u, 63u, 64u, 65u, 128u, 199u}) {
        Sha256 hasher;
        hasher.Update(std::string_view(message).substr(0, split));
        hasher.Update(std::string_view(message).substr(split));
        EXPECT_EQ(Sha256::ToHex(hasher.Finish()), whole) << "split at " << split;
    }
}

// Takes the first non-empty first line of the two id files, else the host name. The order matters:
// the identifier test derives from this value and expects the application's own result.
std::string RawMachineId() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream in(path);
        std::string line;
        if (in && std::getline(in, line) && !line.empty()) return line;
    }
    char host[256] = {};
    // One byte is held back so that the zeroed buffer still ends in a NUL when the name is cut
    // off.
    gethostname(host, sizeof host - 1);
    return host;
}

TEST(Application, ProductVersionAndPlatform) {
    EXPECT_EQ(Application::ProductName(), "Trayful");
    EXPECT_EQ(Application::Version(), TRAYFUL_VERSION);
    EXPECT_FALSE(Application::Version().empty());
#if defined(TRAYFUL_PLATFORM_IOS)
    EXPECT_EQ(Application::Platform(), RuntimePlatform::IPhonePlayer);
    EXPECT_EQ(Application::PlatformName(), "ios");
#else
    EXPECT_EQ(Application::Platform(), RuntimePlatform::Android);
    EXPECT_EQ(Application::PlatformName(), "android");
#endif
    EXPECT_EQ(Application::PlatformName(), TRAYFUL_PLATFORM_NAME);
}

TEST(Application, DeviceIdentifierIsStableHexAndHidesTheMachineId) {
    const std::string id = Application::DeviceUniqueIdentifier();
    EXPECT_EQ(Application::DeviceUniqueIdentifier(), id);
    // 40 hex digits carry 160 bits, fewer than the 64 digits of a full SHA-256 digest.
    ASSERT_EQ(id.size(), 40u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;

    const std::string raw = RawMachineId();
    ASSERT_FALSE(raw.empty());
    EXPECT_EQ(id.find(raw), std::string::npos);
    EXPECT_EQ(id.find(raw.substr(0, 12)), std::string::npos) << "part of the raw id shows through";
    EXPECT_EQ(id, Application::DeriveDeviceIdentifier(raw, "Trayful"));
}

TEST(Application, DeviceIdentifierDependsOnMachineAndProduct) {
    const std::string base = Application::DeriveDeviceIdentifier("machine-a", "Trayful");
    EXPECT_EQ(Application::DeriveDeviceIdentifier("machine-a", "Trayful"), base);
    EXPECT_NE(Application::DeriveDeviceIdentifier("machine-b", "Trayful"), base);
    EXPECT_NE(Application::DeriveDeviceIdentifier("machine-a", "OtherGame"), base);
    // The separator keeps the boundary between product and machine id.
    EXPECT_NE(Application::DeriveDeviceIdentifier("bc", "a"), Application::DeriveDeviceIdentifier("c", "ab"));
}

// Saves the density before each test and restores it afterwards, also when an expectation fails,
// since SetDpi changes a value that outlives the test.
class ApplicationDpiTest : public testing::Test {
protected:
    void SetUp() override { m_saved = Application::Dpi(); }
    void TearDown() override { Application::SetDpi(m_saved); }
    float m_saved = 0.f;
};

TEST_F(ApplicationDpiTest, SetDpiKeepsPositiveValuesAndRefusesOthers) {
    Application::SetDpi(326.f);
    EXPECT_EQ(Application::Dpi(), 326.f);
    // NaN compares false with everything, so a plain "dpi <= 0" check would let it through, and
    // infinity passes "dpi > 0". Both need a check of their own.
    const float refused[] = {0.f, -96.f, std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity()};
    for (float dpi : refused) {
        // A new capture for each value ties the warning to this value and not to an earlier one.
        CaptureLog log;
        Application::SetDpi(dpi);
        EXPECT_EQ(Application::Dpi(), 326.f) << dpi;
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "dpi")) << dpi;
    }
}

TEST(Application, QuitRequestIsSeenAcrossThreadsAndCanBeCleared) {
    Application::ClearQuitRequest();
    EXPECT_FALSE(Application::QuitRequested());
    // join() waits for the request to be made, so the next check does not depend on timing.
    std::thread([] { Application::RequestQuit(); }).join();
    EXPECT_TRUE(Application::QuitRequested());
    Application::ClearQuitRequest();
    EXPECT_FALSE(Application::QuitRequested());
}

}  // namespace
}  // namespace engine
