/*
 * Answers questions about the build and the machine, and holds the process-wide dpi and quit flag
 * in atomics. The device identifier is built once, by hashing the first machine name found
 * together with the product name. A quit request stays set until it is cleared.
 */
#include "engine/platform/ApplicationInfo.h"

#include "engine/log/Log.h"
#include "engine/platform/Sha256.h"

#include <atomic>
#include <cmath>
#include <fstream>
#include <unistd.h>

#ifndef TRAYFUL_VERSION
#error "TRAYFUL_VERSION must be defined by the build (trayful::options does it)"
#endif
#if defined(TRAYFUL_PLATFORM_ANDROID) == defined(TRAYFUL_PLATFORM_IOS)
#error "exactly one of TRAYFUL_PLATFORM_ANDROID and TRAYFUL_PLATFORM_IOS must be defined"
#endif

namespace engine {

namespace {

constexpr float kDefaultDpi = 96.f;
// Relaxed access is enough because no other data is published through this value.
std::atomic<float> g_dpi{kDefaultDpi};
std::atomic<bool> g_quitRequested{false};

// Returns the first line without surrounding blanks. An unreadable file and a blank line both give
// an empty string, which sends MachineId on to its next source.
std::string FirstLineOf(const char* path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    const auto begin = line.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return {};
    return line.substr(begin, line.find_last_not_of(" \t\r") - begin + 1);
}

std::string MachineId() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"})
        if (std::string id = FirstLineOf(path); !id.empty()) return id;
    char host[256] = {};
    // The last byte is held back and stays zero, so a truncated host name is still terminated.
    if (gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') return host;
    Log::Warning("Application: no machine id (/etc/machine-id, /var/lib/dbus/machine-id) and no host name; "
                 "the device identifier is shared by every such machine");
    return "unknown-machine";
}

}  // namespace

std::string_view Application::ProductName() { return "Trayful"; }

std::string_view Application::Version() { return TRAYFUL_VERSION; }

RuntimePlatform Application::Platform() {
#if defined(TRAYFUL_PLATFORM_IOS)
    return RuntimePlatform::IPhonePlayer;
#else
    return RuntimePlatform::Android;
#endif
}

std::string_view Application::PlatformName() {
    return Platform() == RuntimePlatform::IPhonePlayer ? "ios" : "android";
}

std::string Application::DeriveDeviceIdentifier(std::string_view machineId, std::string_view productName) {
    // The label and the NUL separators keep ("ab", "c") and ("a", "bc") apart and this hash from
    // any other use of the machine id.
    Sha256 hasher;
    hasher.Update("trayful-device-id");
    // The explicit length is needed: built from the literal alone, the view would stop at the NUL
    // and be empty.
    hasher.Update(std::string_view("\0", 1));
    hasher.Update(productName);
    hasher.Update(std::string_view("\0", 1));
    hasher.Update(machineId);
    // 20 bytes become 40 hex characters.
    return Sha256::ToHex(hasher.Finish(), 20);
}

const std::string& Application::DeviceUniqueIdentifier() {
    // Initialised on the first call, even when threads race for it, so the files are read and the
    // missing-id warning logged at most once.
    static const std::string id = DeriveDeviceIdentifier(MachineId(), ProductName());
    return id;
}

float Application::Dpi() { return g_dpi.load(std::memory_order_relaxed); }

void Application::SetDpi(float dpi) {
    // The finite test is needed as well, since NaN and positive infinity both pass the comparison
    // with zero.
    if (!std::isfinite(dpi) || dpi <= 0.f) {
        Log::Warning("Application: ignoring screen dpi " + std::to_string(dpi) + " (must be positive); keeping " +
                     std::to_string(Dpi()));
        return;
    }
    g_dpi.store(dpi, std::memory_order_relaxed);
}

void Application::RequestQuit() { g_quitRequested.store(true); }
bool Application::QuitRequested() { return g_quitRequested.load(); }
void Application::ClearQuitRequest() { g_quitRequested.store(false); }

}  // namespace engine
