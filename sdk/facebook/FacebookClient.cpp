/*
 * Turns Init and app events into JSON rows appended to the outbox, each traced just before it is
 * appended. The header's setters only store flags, and these are read when a row is built:
 * automatic logging counts only if set before Init, while the advertiser-id flag can still change
 * for later events. Init opens the gate that LogAppEvent checks. The state has no lock, so calls
 * belong on one thread.
 */
#include "sdk/facebook/FacebookClient.h"

#include "engine/log/Log.h"
#include "sdk/outbox/PayloadJson.h"

#include <nlohmann/json.hpp>

namespace sdk::facebook {

FacebookClient& FacebookClient::Instance() {
    // A function-local static is built on the first call, so the outbox is not opened until
    // someone needs the client.
    static FacebookClient client(OutboxFile("facebook"));
    return client;
}

FacebookClient::FacebookClient(const std::filesystem::path& outboxFile) : m_outbox(Outbox::Open(outboxFile)) {}

void FacebookClient::Init(const InitOptions& o) {
    if (m_initialized) {
        engine::Log::Warning("Facebook: already initialized; the second Init is ignored");
        return;
    }
    // Set before the callback at the end, so onInitComplete can already log events, and an Init
    // made from inside it is ignored instead of recursing.
    m_initialized = true;
    // A client token is a credential: the outbox only notes whether one was given.
    const nlohmann::ordered_json init = {{"app_id", o.appId},
                                         {"client_token_set", o.clientToken.has_value()},
                                         {"cookie", o.cookie},
                                         {"logging", o.logging},
                                         {"status", o.status},
                                         {"xfbml", o.xfbml},
                                         {"frictionless_requests", o.frictionlessRequests},
                                         {"auth_response_set", o.authResponse.has_value()},
                                         {"locale", o.javascriptSDKLocale},
                                         {"auto_log_app_events", m_autoLogAppEvents},
                                         {"advertiser_id_collection", m_collectAdvertiserId}};
    TraceServiceCall("facebook", "init", "");
    m_outbox->Append("init", "", init.dump());
    if (m_autoLogAppEvents) {
        const nlohmann::ordered_json activate = {{"event_name", "fb_mobile_activate_app"},
                                                 {"advertiser_id_collection", m_collectAdvertiserId}};
        TraceServiceCall("facebook", "event", "fb_mobile_activate_app");
        m_outbox->Append("event", "fb_mobile_activate_app", activate.dump());
    }
    // Calling an empty std::function throws, hence the check. It runs last, when the init and
    // activation rows have been handed over.
    if (o.onInitComplete) o.onInitComplete();
}

bool FacebookClient::LogAppEvent(std::string_view name, const engine::ValueDictionary* parameters) {
    if (!m_initialized) {
        // The flag is not reset, so a client warns once however many early events it refuses.
        if (!m_refusedLogged) engine::Log::Warning("Facebook: an app event before Init was not stored");
        m_refusedLogged = true;
        return false;
    }
    TraceServiceCall("facebook", "event", name);
    // Without parameters the row still has "params", as an empty object, so readers find the same
    // keys in each app event.
    const nlohmann::ordered_json payload = {{"event_name", std::string(name)},
                                            {"params", parameters ? ToJson(*parameters) : nlohmann::ordered_json::object()},
                                            {"advertiser_id_collection", m_collectAdvertiserId}};
    // Inside the pipeline's id scope an event handed on again after a restart is stored once.
    return m_outbox->Append("event", name, PayloadText(payload), OutboxEventIdScope::RowId("event")) != AppendResult::Failed;
}

}  // namespace sdk::facebook
