#pragma once
// Base of the component on a consent popup's root object. The concrete popups and their buttons
// are the game's: each button calls Close with its answer. The module waits for the answer,
// stores it and removes the popup.
//
// A popup answers once. The first Close stands; a later one (a second button pressed in the same
// frame, say) is logged as a warning and changes nothing. A popup destroyed before it was answered
// (its scene unloaded) answers CANCEL, so whoever waits for it goes on.
#include "engine/async/Task.h"
#include "engine/core/Component.h"
#include "packages/user-consent-module/Runtime/Scripts/AdvertisingIdentifier/TaskCompletionSource.h"
#include "packages/user-consent-module/Runtime/Scripts/EConsent.h"

#include <memory>

namespace TModules::UserConsent {

class AUserConsentPopup : public engine::Component {
public:
    AUserConsentPopup() = default;
    /// A copy is a popup of its own: unanswered, with a completion of its own.
    AUserConsentPopup(const AUserConsentPopup& other) : engine::Component(other) {}
    ~AUserConsentPopup() override = default;

    /// The answer: CANCEL until the popup is closed.
    EConsent consent() const { return m_closing->answer; }
    bool IsClosed() const { return m_taskCompletion.IsCompleted(); }

    /// Records the answer and completes the popup's completion; what the buttons call. A value
    /// that is not a member of EConsent is logged and recorded as CANCEL.
    void Close(EConsent consent);
    /// Ends when the popup is closed (or destroyed unanswered) with its answer, resuming on the
    /// main thread. The task holds the popup's completion, not the popup, so it may outlive it.
    engine::Task<EConsent> WaitUntilClosed() const;

    /// Answers CANCEL when nobody closed the popup. A subclass that overrides this calls it.
    void OnDestroy() override;

private:
    struct Closing {
        EConsent answer = EConsent::CANCEL;
    };
    static engine::Task<EConsent> Wait(engine::Task<> closed, std::shared_ptr<const Closing> closing);

    std::shared_ptr<Closing> m_closing = std::make_shared<Closing>();
    TaskCompletionSource m_taskCompletion;
};

}  // namespace TModules::UserConsent
