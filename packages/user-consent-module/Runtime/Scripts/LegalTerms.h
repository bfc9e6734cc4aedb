#pragma once
// Acceptance of the terms of service and the privacy policy. Not accepted until the player
// accepts; its popup is shown only while the terms are not accepted.
#include "packages/user-consent-module/Runtime/Scripts/AConsentArea.h"

namespace TModules::UserConsent {

class LegalTerms : public AConsentArea {
public:
    /// The version of the legal text; the store key carries it.
    static constexpr std::string_view LEGAL_TEXT_VERSION = "1";
    static constexpr std::string_view PLAYER_PREFS_KEY = "TOS_AND_PP_1_ACCEPTED";
    static constexpr std::string_view LOG_NAME = "Legal Terms";

    explicit LegalTerms(UserConsentSettings* settings);

    /// Finishes at once, creating and logging nothing, when the terms are accepted; otherwise
    /// shows the popup and finishes with its answer. A DENY or CANCEL leaves them unaccepted.
    engine::Task<> ShowPopupAsync() override;

protected:
    std::string_view logName() const override { return LOG_NAME; }
    std::string_view playerPrefsKey() const override { return PLAYER_PREFS_KEY; }
    bool defaultConsent() const override { return false; }
};

}  // namespace TModules::UserConsent
