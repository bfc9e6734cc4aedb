#pragma once
// Facts about the running application and the process-wide requests made to it.
#include <string>
#include <string_view>

namespace engine {

/// The platform flavour this build behaves as; chosen at build time (TRAYFUL_PLATFORM).
enum class RuntimePlatform { Android, IPhonePlayer };

class Application {
public:
    /// "Trayful".
    static std::string_view ProductName();
    /// The build's version text (TRAYFUL_VERSION, e.g. "0.1.0").
    static std::string_view Version();
    static RuntimePlatform Platform();
    /// "android" or "ios".
    static std::string_view PlatformName();

    /// 40 lowercase hex characters, the same on every call and run on one machine for this
    /// product, and different for another product. It is the first 160 bits of SHA-256 over the
    /// product name and the machine id (/etc/machine-id, else /var/lib/dbus/machine-id, else the
    /// host name), so the machine id itself cannot be read back from it.
    static const std::string& DeviceUniqueIdentifier();
    /// The derivation behind DeviceUniqueIdentifier(), for any machine id and product name.
    static std::string DeriveDeviceIdentifier(std::string_view machineId, std::string_view productName);

    /// Screen dots per inch; 96 until the window layer (or a test) sets it.
    static float Dpi();
    /// Ignores (with a warning) values that are not finite and positive, keeping the current one.
    static void SetDpi(float dpi);

    /// Asks the frame loop to end after the current frame. Safe from any thread.
    static void RequestQuit();
    static bool QuitRequested();
    static void ClearQuitRequest();
};

}  // namespace engine
