#pragma once
// The ads service's client: initialised once with the app id, it records the init and, with
// automatic app events on, the app's activation in its outbox ("facebook.sqlite"), each with the
// advertiser-id collection flag that was in force.
#include "engine/serial/ValueDictionary.h"
#include "sdk/outbox/Outbox.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sdk::facebook {

/// What Init is given. Every field has the default the service documents.
struct InitOptions {
    std::string appId;
    std::optional<std::string> clientToken;
    bool cookie = true;
    bool logging = true;
    bool status = true;
    bool xfbml = false;
    bool frictionlessRequests = true;
    std::optional<std::string> authResponse;
    std::string javascriptSDKLocale = "en_US";
    std::function<void()> onInitComplete;           ///< called at the end of Init, on its thread
    std::function<void(bool shown)> onHideUnity;    ///< never called on this platform
};

/// The calls the ads adapter makes. Main thread.
class IFacebookClient {
public:
    virtual ~IFacebookClient() = default;
    virtual void SetAutoLogAppEventsEnabled(bool enabled) = 0;
    virtual void SetAdvertiserIDCollectionEnabled(bool enabled) = 0;
    /// Initialises once (a second Init is ignored with a warning).
    virtual void Init(const InitOptions& options) = 0;
    /// Blocks until every row handed to the outbox so far is in its file. False when a write
    /// failed (logged).
    virtual bool Flush() { return true; }
};

class FacebookClient : public IFacebookClient {
public:
    /// The shared client: outbox sdk::OutboxFile("facebook"). Made on first use.
    static FacebookClient& Instance();
    explicit FacebookClient(const std::filesystem::path& outboxFile);

    void SetAutoLogAppEventsEnabled(bool enabled) override { m_autoLogAppEvents = enabled; }
    void SetAdvertiserIDCollectionEnabled(bool enabled) override { m_collectAdvertiserId = enabled; }
    void Init(const InitOptions& options) override;
    bool Flush() override { return m_outbox->WaitStored(); }
    /// One app event, handed to the outbox; refused (false, one warning) before Init.
    bool LogAppEvent(std::string_view name, const engine::ValueDictionary* parameters);

    bool IsInitialized() const { return m_initialized; }
    Outbox& outbox() { return *m_outbox; }

private:
    std::unique_ptr<Outbox> m_outbox;
    bool m_autoLogAppEvents = false;
    bool m_collectAdvertiserId = true;
    bool m_initialized = false;
    bool m_refusedLogged = false;
};

}  // namespace sdk::facebook
