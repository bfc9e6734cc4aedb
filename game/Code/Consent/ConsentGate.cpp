#include "Consent/ConsentGate.h"

#include "Consent/ConsentPopups.h"

#include "engine/app/StoreService.h"
#include "engine/log/Log.h"
#include "packages/user-consent-module/Runtime/Scripts/LegalTerms.h"
#include "packages/user-consent-module/Runtime/Scripts/PersonalizedAds.h"
#include "packages/user-consent-module/Runtime/Scripts/UserConsentModule.h"

namespace trayful {

using TModules::UserConsent::LegalTerms;
using TModules::UserConsent::PersonalizedAds;
using TModules::UserConsent::UserConsentModule;

namespace {

void RememberPersonalizedAdsAsked() {
    engine::KeyValueStore* store = engine::PersistentStore();
    if (!store) {
        engine::Log::Error("ConsentGate: no key-value store is installed; the personalized-ads question will be asked again");
        return;
    }
    // Saved after the answer itself (the consent area saves that), so a kill in between asks
    // again rather than keeping a question marked asked without its answer.
    store->SetInt(ConsentGate::kPersonalizedAdsAskedKey, 1);
    store->Save();
}

void ReportUnavailable(std::string_view which) {
    engine::Log::Error("ConsentGate: the " + std::string(which) +
                       " popup cannot be shown (see the consent log); the game goes on and asks again at the next launch");
}

}  // namespace

bool ConsentGate::PersonalizedAdsAsked() {
    engine::KeyValueStore* store = engine::PersistentStore();
    return store && store->GetInt(kPersonalizedAdsAskedKey, 0) == 1;
}

void ConsentGate::Start() {
    ConsentPopups::Prepare();
    engine::Detach(Run(engine::Ref<ConsentGate>(this)));
}

engine::Task<> ConsentGate::Run(engine::Ref<ConsentGate> self) {
    // The gate may be destroyed with its scene while a popup is open: after every wait it checks
    // that it is still there before touching itself.
    LegalTerms& legalTerms = UserConsentModule::legalTerms();
    while (!legalTerms.consent()) {
        if (!legalTerms.IsPopupAvailable()) {
            ReportUnavailable("legal-terms");
            if (ConsentGate* gate = self.Get()) gate->m_done = true;
            co_return;
        }
        co_await legalTerms.ShowPopupAsync();
        if (!self.Get()) co_return;
    }

    if (!PersonalizedAdsAsked()) {
        PersonalizedAds& personalizedAds = UserConsentModule::personalizedAds();
        if (!personalizedAds.IsPopupAvailable()) {
            ReportUnavailable("personalized-ads");
        } else {
            co_await personalizedAds.ShowPopupAsync();
            // A popup that went with its scene was not answered: ask at the next chance.
            if (!self.Get()) co_return;
            RememberPersonalizedAdsAsked();
        }
    }
    if (ConsentGate* gate = self.Get()) gate->m_done = true;
}

engine::Task<> ConsentGate::ShowPersonalizedAdsAgain() {
    ConsentPopups::Prepare();
    PersonalizedAds& personalizedAds = UserConsentModule::personalizedAds();
    if (personalizedAds.openPopupCount() > 0) co_return;
    co_await personalizedAds.ShowPopupAsync();
}

}  // namespace trayful
