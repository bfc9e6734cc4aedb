/*
 * Starts the Facebook client with the app id from the settings and otherwise fixed options, and
 * passes the advertiser-id choice on to it. The client is chosen in the constructor, so
 * SetCollectAdvertiserID reaches it even before Initialize.
 */
#include "packages/analytics-module/Runtime/Core/Adapters/FacebookAdapterEnabled.h"

#include "packages/analytics-debug/AnalyticsDebug.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsModuleSettings.h"

namespace TModules::Analytics {

FacebookAdapterEnabled::FacebookAdapterEnabled(const AnalyticsModuleSettings& settings, sdk::facebook::IFacebookClient* client)
    : m_settings(&settings), m_client(client ? client : &sdk::facebook::FacebookClient::Instance()) {}

sdk::facebook::InitOptions FacebookAdapterEnabled::InitOptions() const {
    sdk::facebook::InitOptions o;
    // The only option read from the settings, at the time of the call; a change made after
    // Initialize does not reach the client.
    o.appId = m_settings->facebookAppId;
    o.clientToken = std::nullopt;
    o.cookie = true;
    o.logging = true;
    o.status = true;
    o.xfbml = false;
    o.frictionlessRequests = true;
    o.authResponse = std::nullopt;
    o.javascriptSDKLocale = "en_US";
    return o;
}

void FacebookAdapterEnabled::Initialize() {
    ANALYTICS_DEBUG_LOG("Initialize Facebook");
    m_client->SetAutoLogAppEventsEnabled(true);
    m_client->Init(InitOptions());
}

void FacebookAdapterEnabled::SetCollectAdvertiserID(bool collect) { m_client->SetAdvertiserIDCollectionEnabled(collect); }

}  // namespace TModules::Analytics
