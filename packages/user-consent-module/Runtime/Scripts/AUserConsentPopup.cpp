/*
 * Turns the first Close, or a destruction without one, into the single answer that waiters get.
 * The answer travels in the shared Closing record, and the completion only signals that it may be
 * read. Hence Close writes the record before it completes, and Wait reads it only after the
 * signal.
 */
#include "packages/user-consent-module/Runtime/Scripts/AUserConsentPopup.h"

#include "engine/core/GameObject.h"
#include "packages/user-consent-debug/UserConsentDebug.h"

namespace TModules::UserConsent {

void AUserConsentPopup::Close(EConsent consent) {
    if (IsClosed()) {
        USER_CONSENT_DEBUG_LOG_WARNING("Popup '" + gameObject().name + "': Close(" + ToString(consent) +
                                       ") ignored, it was already closed with " + ToString(m_closing->answer));
        return;
    }
    if (!IsDefined(consent)) {
        USER_CONSENT_DEBUG_LOG_ERROR("Popup '" + gameObject().name + "': Close(" + ToString(consent) +
                                     ") is not an answer; it counts as CANCEL");
        consent = EConsent::CANCEL;
    }
    m_closing->answer = consent;
    m_taskCompletion.SetCompleted();
}

engine::Task<EConsent> AUserConsentPopup::Wait(engine::Task<> closed, std::shared_ptr<const Closing> closing) {
    co_await closed;
    co_return closing->answer;
}

engine::Task<EConsent> AUserConsentPopup::WaitUntilClosed() const { return Wait(m_taskCompletion.task(), m_closing); }

void AUserConsentPopup::OnDestroy() {
    // The record is left untouched, so waiters read its initial CANCEL; without the check, a popup
    // already answered would log a double completion here.
    if (!IsClosed()) m_taskCompletion.SetCompleted();
}

}  // namespace TModules::UserConsent
