#pragma once
#include "packages/analytics-module/Runtime/Core/Adapters/IFacebookAdapter.h"
#include "sdk/facebook/FacebookClient.h"

namespace TModules::Analytics {

class AnalyticsModuleSettings;

/// The ads service switched on: the client starts with the settings' app id and logs the app's
/// events by itself.
class FacebookAdapterEnabled : public IFacebookAdapter {
public:
    /// Keeps the settings (they must outlive the adapter). `client` null: the shared FacebookClient.
    explicit FacebookAdapterEnabled(const AnalyticsModuleSettings& settings, sdk::facebook::IFacebookClient* client = nullptr);

    /// Logs "Initialize Facebook", switches automatic app events on and initialises the client
    /// with facebookAppId: no client token, cookie, logging and status on, xfbml off,
    /// frictionless requests on, no authorization response, locale "en_US", no callbacks.
    void Initialize() override;
    /// Sets the client's advertiser-id collection flag.
    void SetCollectAdvertiserID(bool collect) override;
    bool Flush() override { return m_client->Flush(); }

    /// The options Initialize hands to the client.
    sdk::facebook::InitOptions InitOptions() const;

private:
    const AnalyticsModuleSettings* m_settings;
    sdk::facebook::IFacebookClient* m_client;
};

}  // namespace TModules::Analytics
