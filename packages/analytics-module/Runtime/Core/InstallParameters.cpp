/*
 * Keeps two copies of the install's attribution and writes them into event dictionaries. An
 * incoming attribution fills the "init" copy once and the "act" copy each time, then the record is
 * saved. Populate adds both copies plus the conversion entries, while a completion signal, ended
 * by the first attribution or by Timeout, tells senders when to stop waiting. That signal is not
 * saved, so OnAfterDeserialize has to end it again for a record that already has its attribution.
 */
#include "packages/analytics-module/Runtime/Core/InstallParameters.h"

#include "packages/analytics-debug/AnalyticsDebug.h"

#include <map>

namespace TModules::Analytics {

namespace {

// Absent text becomes a default-constructed Value, so its key is still offered to the dictionary
// instead of being left out.
engine::Value ValueOf(const OptionalText& text) { return text ? engine::Value(*text) : engine::Value(); }

const std::map<std::string, std::string_view, std::less<>>& SimplifiedNetworks() {
    using S = InstallParameters::FromAdjust::NetworkNameSimplifier;
    static const std::map<std::string, std::string_view, std::less<>> table = {
        {"Google Ads ACI", S::GOOGLE_AD_WORDS},
        {"Google Ads ACE", S::GOOGLE_AD_WORDS},
        {"Google Ads Pre-registration", S::GOOGLE_AD_WORDS},
        {"Google Ads Shopping", S::GOOGLE_AD_WORDS},
        {"Google Ads Search", S::GOOGLE_AD_WORDS},
        {"Google Ads Display", S::GOOGLE_AD_WORDS},
        {"Google Ads Video", S::GOOGLE_AD_WORDS},
        {"Facebook Installs", S::FACEBOOK_ADS},
        {"Off-Facebook Installs", S::FACEBOOK_ADS},
        {"Instagram Installs", S::FACEBOOK_ADS},
        {"Facebook Messenger Installs", S::FACEBOOK_ADS},
        {"Snapchat Audience Network", S::SNAPCHAT},
        {"Snapchat Installs", S::SNAPCHAT},
        {"Twitter Installs", S::TWITTER},
        {"Twitter Audience Platform", S::TWITTER},
    };
    return table;
}

}  // namespace

// "Instagram Installs" becomes "Facebook Ads", while "instagram installs" is not in the table and
// comes back unchanged.
OptionalText InstallParameters::FromAdjust::NetworkNameSimplifier::Simplify(const OptionalText& network) {
    if (!network) return network;
    const auto& table = SimplifiedNetworks();
    if (auto it = table.find(*network); it != table.end()) return OptionalText(std::string(it->second));
    return network;
}

void InstallParameters::FromAdjust::UpdateWithAdjustAttribution(const AdjustAttribution& attribution) {
    // Every field is overwritten, absent ones included, so a campaign from an earlier attribution
    // does not linger beside a newer network. The suffix is left alone.
    adid = attribution.adid;
    network = attribution.network;
    adgroup = attribution.adgroup;
    campaign = attribution.campaign;
    creative = attribution.creative;
    clickLabel = attribution.clickLabel;
    trackerName = attribution.trackerName;
    trackerToken = attribution.trackerToken;
    costType = attribution.costType;
    costCurrency = attribution.costCurrency;
    // The flag keeps a missing cost apart from a cost of 0.0: both leave costAmount at 0, but only
    // the second makes Populate offer the three cost entries.
    m_haveCost = attribution.costAmount.has_value();
    costAmount = attribution.costAmount.value_or(0.0);
}

std::string InstallParameters::FromAdjust::GetName(std::string_view parameter) const {
    std::string name = "adjust_";
    name.append(parameter);
    name.push_back('_');
    name.append(m_suffix);
    return name;
}

// Every key is offered: a key added already keeps its first value (the dictionary logs it) and the
// keys after it still go in.
bool InstallParameters::FromAdjust::Populate(engine::ValueDictionary& d) const {
    bool all = true;
    // Add stands before "&& all" on purpose: the other way round, the first refused key would
    // short-circuit the rest.
    auto add = [&](std::string_view parameter, engine::Value value) { all = d.Add(GetName(parameter), std::move(value)) && all; };
    add("adid", ValueOf(adid));
    add("network", ValueOf(network));
    add("adgroup", ValueOf(adgroup));
    add("campaign", ValueOf(campaign));
    add("creative", ValueOf(creative));
    add("clickLabel", ValueOf(clickLabel));
    add("trackerName", ValueOf(trackerName));
    add("trackerToken", ValueOf(trackerToken));
    if (m_haveCost) {
        add("costType", ValueOf(costType));
        add("costAmount", costAmount);
        add("costCurrency", ValueOf(costCurrency));
    }
    return all;
}

// Builds conversion entries out of the attribution, under plain keys without prefix or suffix.
// With network "Twitter Installs" and adgroup "g1", media_source is "Twitter", and af_siteid and
// adset are both "g1".
bool InstallParameters::FromAdjust::PopulateSimulatedAppsFlyerConversionData(engine::ValueDictionary& d) const {
    bool all = true;
    auto add = [&](std::string_view key, engine::Value value) { all = d.Add(key, std::move(value)) && all; };
    add("media_source", ValueOf(NetworkNameSimplifier::Simplify(network)));
    add("campaign", ValueOf(campaign));
    add("af_siteid", ValueOf(adgroup));
    add("adset", ValueOf(adgroup));
    add("af_ad", ValueOf(creative));
    return all;
}

// The check makes a late or repeated call harmless, since SetCompleted logs an error on a signal
// that has ended. Nothing is saved here, so a later run without an attribution waits again.
void InstallParameters::Timeout() {
    if (!m_canBeSentCompletion.IsCompleted()) m_canBeSentCompletion.SetCompleted();
}

void InstallParameters::UpdateWithAdjustAttribution(const AdjustAttribution& attribution) {
    // Attributions A, then B, leave A in init and B in act. The flag is persisted, so a later run
    // does not replace A either.
    if (!m_haveBeenReceived) {
        m_adjustInit.UpdateWithAdjustAttribution(attribution);
        m_haveBeenReceived = true;
        // Timeout may have ended the signal already; an attribution arriving after that still
        // becomes init.
        if (!m_canBeSentCompletion.IsCompleted()) m_canBeSentCompletion.SetCompleted();
    }
    m_adjustAct.UpdateWithAdjustAttribution(attribution);
    Save();
}

void InstallParameters::InitializeUserData() {
    // The suffixes end up in the event keys ("adjust_campaign_init") and are saved with each copy,
    // so a loaded record keeps those it was written with.
    m_adjustInit = FromAdjust("init");
    m_adjustAct = FromAdjust("act");
    if (const engine::KeyValueStore* s = store()) {
        m_appsFlyerConversionData = AppsFlyerConversionData::Load(*s);
    } else {
        ANALYTICS_DEBUG_LOG_ERROR("Install parameters: no key-value store to read conversion data from; none is used");
        m_appsFlyerConversionData = AppsFlyerConversionData{};
    }
}

bool InstallParameters::Populate(engine::ValueDictionary& dictionary) const {
    // Having nothing to add counts as success. Events released by Timeout therefore go out without
    // attribution entries until one arrives.
    if (!m_haveBeenReceived) return true;
    // Each part goes in whole even when an earlier one met a key the event had already.
    const bool init = m_adjustInit.Populate(dictionary);
    const bool act = m_adjustAct.Populate(dictionary);
    // The derived entries come from init, not act, so later attributions do not change them.
    const bool conversion = m_appsFlyerConversionData.exists
                                ? m_appsFlyerConversionData.Populate(dictionary)
                                : m_adjustInit.PopulateSimulatedAppsFlyerConversionData(dictionary);
    return init && act && conversion;
}

void InstallParameters::OnAfterDeserialize() {
    // Without this, waitUntilCanBeSent would stay pending although canBeSent is already true. The
    // call is unguarded, so it expects a freshly loaded record whose signal is still open.
    if (m_haveBeenReceived) m_canBeSentCompletion.SetCompleted();
}

}  // namespace TModules::Analytics
