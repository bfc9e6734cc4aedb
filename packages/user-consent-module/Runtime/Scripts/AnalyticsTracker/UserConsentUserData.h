#pragma once
// The consent tracker's record. It keeps no values of its own: the two user properties are read
// live from the consent module on every event.
#include "engine/serial/JsonSerializer.h"
#include "packages/user-consent-module/Runtime/Scripts/AnalyticsTracker/AModuleAnalyticsUserData.h"

namespace TModules::UserConsent {

class UserConsentUserData : public AModuleAnalyticsUserData {
public:
    static constexpr std::string_view ADS_PERSONALIZED = "ads_personalized";
    static constexpr std::string_view IS_LAT = "isLAT";

    /// Adds "ads_personalized" (the personalized-ads consent) and "isLAT" (whether the advertising
    /// identifier's tracking is allowed), in that order. False at a key already present.
    bool Populate(engine::ValueDictionary& dictionary) const override;
    std::string ToJson() const override { return engine::Json::ToJson(*this); }

    template <class V>
    void Fields(V& v) {
        AUserData::Fields(v);
    }
};

}  // namespace TModules::UserConsent
