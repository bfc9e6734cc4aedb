#pragma once
// The attribution of the install: the first attribution ever received ("init") and the latest
// one ("act"), plus conversion data, attached to every event sent to the product-analytics
// service. They also gate sending: until the first attribution has arrived, or the wait for it
// was given up, events are held back so a new player's first events leave with their
// attribution. Saved under "Analytics_InstallParameters".
#include "engine/async/Task.h"
#include "engine/serial/JsonSerializer.h"
#include "packages/analytics-module/Runtime/Core/AdjustAttribution.h"
#include "packages/analytics-module/Runtime/Core/AppsFlyerConversionData.h"
#include "packages/analytics-module/Runtime/Core/OptionalText.h"
#include "packages/analytics-module/Runtime/Core/TaskCompletionSource.h"
#include "packages/analytics-module/Runtime/Core/UserData/AUserData.h"

#include <string>
#include <string_view>

namespace TModules::Analytics {

class InstallParameters : public AUserData {
public:
    static constexpr std::string_view PLAYER_PREFS_KEY = "Analytics_InstallParameters";

    /// One copy of an attribution, reported under "adjust_<parameter>_<suffix>".
    class FromAdjust {
    public:
        /// Maps the attribution service's network names to the names the conversion entries use.
        class NetworkNameSimplifier {
        public:
            static constexpr std::string_view GOOGLE_AD_WORDS = "googleadwords_int";
            static constexpr std::string_view FACEBOOK_ADS = "Facebook Ads";
            static constexpr std::string_view SNAPCHAT = "snapchat_int";
            static constexpr std::string_view TWITTER = "Twitter";
            /// The simplified name of a network in the table (exact match, case included), else
            /// the network unchanged; absent stays absent.
            static OptionalText Simplify(const OptionalText& network);
        };

        FromAdjust() = default;
        explicit FromAdjust(std::string suffix) : m_suffix(std::move(suffix)) {}

        /// Copies the attribution's fields; the cost counts only when it carries an amount.
        void UpdateWithAdjustAttribution(const AdjustAttribution& attribution);
        /// The eight attribution entries, then the three cost entries when there was a cost.
        bool Populate(engine::ValueDictionary& dictionary) const;
        /// "adjust_" + parameter + "_" + suffix.
        std::string GetName(std::string_view parameter) const;
        /// media_source, campaign, af_siteid, adset, af_ad, derived from this attribution.
        bool PopulateSimulatedAppsFlyerConversionData(engine::ValueDictionary& dictionary) const;

        OptionalText adid;
        OptionalText network;
        OptionalText adgroup;
        OptionalText campaign;
        OptionalText creative;
        OptionalText clickLabel;
        OptionalText trackerName;
        OptionalText trackerToken;
        OptionalText costType;
        double costAmount = 0;  ///< 0 when the attribution had none
        OptionalText costCurrency;

        const std::string& suffix() const { return m_suffix; }
        bool haveCost() const { return m_haveCost; }

        template <class V>
        void Fields(V& v) {
            v("adid", adid);
            v("network", network);
            v("adgroup", adgroup);
            v("campaign", campaign);
            v("creative", creative);
            v("clickLabel", clickLabel);
            v("trackerName", trackerName);
            v("trackerToken", trackerToken);
            v("costType", costType);
            v("costAmount", costAmount);
            v("costCurrency", costCurrency);
            v("m_suffix", m_suffix);
            v("m_haveCost", m_haveCost);
        }

    private:
        std::string m_suffix;
        bool m_haveCost = false;
    };

    /// An attribution has been received, in this run or an earlier one.
    bool haveBeenReceived() const { return m_haveBeenReceived; }
    /// Events may be sent: an attribution was received, or the wait for it was given up.
    bool canBeSent() const { return m_haveBeenReceived || m_canBeSentCompletion.IsCompleted(); }
    /// Ends when events may be sent.
    engine::Task<> waitUntilCanBeSent() const { return m_canBeSentCompletion.task(); }
    /// Gives up waiting for the first attribution (the attribution client's time-out, or a disabled
    /// client); haveBeenReceived is unchanged.
    void Timeout();
    /// Records an attribution: the first one ever becomes "init" and releases sending; every one
    /// becomes "act". Saves the record.
    void UpdateWithAdjustAttribution(const AdjustAttribution& attribution);

    /// A new record: empty init and act copies, conversion data read from the bound store.
    void InitializeUserData() override;
    bool IsValid() const override { return true; }
    /// Nothing before an attribution; then init, act, and the conversion entries (stored ones when
    /// they exist, else derived from the first attribution).
    bool Populate(engine::ValueDictionary& dictionary) const override;
    std::string ToJson() const override { return engine::Json::ToJson(*this); }
    /// A stored record that had received an attribution may send at once.
    void OnAfterDeserialize() override;

    template <class V>
    void Fields(V& v) {
        AUserData::Fields(v);
        v("m_adjustInit", m_adjustInit);
        v("m_adjustAct", m_adjustAct);
        v("m_appsFlyerConversionData", m_appsFlyerConversionData);
        v("m_haveBeenReceived", m_haveBeenReceived);
    }

private:
    FromAdjust m_adjustInit;
    FromAdjust m_adjustAct;
    AppsFlyerConversionData m_appsFlyerConversionData;
    bool m_haveBeenReceived = false;
    /// Not persisted: every record object starts with an open signal.
    TaskCompletionSource m_canBeSentCompletion;
};

}  // namespace TModules::Analytics
