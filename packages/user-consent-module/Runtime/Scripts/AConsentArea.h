#pragma once
// One consent the player is asked for (the legal terms, personalized ads): its popup, its stored
// answer and its open and close listeners. Created by UserConsentModule, one object per area.
//
// Persisted form: a 32-bit integer under playerPrefsKey, 1 for true and 0 for false. Reading
// treats exactly 1 as true and any other stored number as false; with nothing stored the area's
// default consent counts. A value of another type under the key is logged and left alone, and
// the default counts. The consent is read from the store once and then served from the cache;
// every change goes to the store and the cache together.
//
// Main thread only (the listener lists also take additions and removals from other threads).
#include "engine/async/Task.h"
#include "engine/core/Object.h"
#include "packages/user-consent-module/Runtime/Scripts/ConsentListeners.h"
#include "packages/user-consent-module/Runtime/Scripts/EConsent.h"

#include <optional>
#include <string>
#include <string_view>

namespace engine {
class GameObject;
}

namespace TModules::UserConsent {

class AUserConsentPopup;
class UserConsentSettings;
class UserConsentTracker;

class AConsentArea {
public:
    using ListenerId = ConsentListeners::ListenerId;
    /// Which of the settings' popup templates is the area's.
    using PopupOf = const std::string& (UserConsentSettings::*)() const;

    virtual ~AConsentArea() = default;
    AConsentArea(const AConsentArea&) = delete;
    AConsentArea& operator=(const AConsentArea&) = delete;

    /// The consent: on the first read loaded from the store (see above) and cached. Without a
    /// key-value store the default counts (logged) and nothing is cached.
    bool consent();
    /// Sets the consent to the default consent, stored.
    void ResetConsent();

    /// Listeners run when a popup is about to be built (before its canvas exists), respectively
    /// after it has been answered and removed. Adding and removing are atomic.
    ListenerId AddOnOpen(ConsentListeners::Listener listener) { return m_onOpen.Add(std::move(listener)); }
    bool RemoveOnOpen(ListenerId id) { return m_onOpen.Remove(id); }
    ListenerId AddOnClose(ConsentListeners::Listener listener) { return m_onClose.Add(std::move(listener)); }
    bool RemoveOnClose(ListenerId id) { return m_onClose.Remove(id); }

    /// Shows the area's popup and waits for the answer (the areas refine when). Never fails: a
    /// popup that cannot be built is logged and the consent is left as it is.
    virtual engine::Task<> ShowPopupAsync();

    /// True when a popup can be built: the settings are loaded and their canvas and popup
    /// templates are registered. The settings are loaded again here when they were missing.
    bool IsPopupAvailable();
    /// Popups of this area on screen now.
    int openPopupCount() const { return m_openPopups; }

    /// The settings the area was made with; nullptr while they are missing.
    UserConsentSettings* settings() const { return m_settings; }

protected:
    AConsentArea(UserConsentSettings* settings, PopupOf popupOf);

    virtual std::string_view logName() const = 0;
    virtual std::string_view playerPrefsKey() const = 0;
    virtual bool defaultConsent() const = 0;

    /// Shows the popup and returns the answer, resuming on the main thread: DENY stores false,
    /// ACCEPT stores true, CANCEL stores nothing. CANCEL, with nothing shown, when no popup can be
    /// built (logged).
    engine::Task<EConsent> ShowPopupWithResult();

    /// The settings' tracker, read when the area was made (or its settings were bound).
    UserConsentTracker& tracker() const { return *m_tracker; }

private:
    friend class UserConsentModule;

    struct OpenPopup {
        engine::Ref<AUserConsentPopup> popup;
        engine::Ref<engine::GameObject> canvas;
    };
    /// Logs "<logName> shown", runs the open listeners, builds the canvas copy ("User Consent
    /// Canvas") and the popup inside it. Empty when building failed (logged; the canvas is gone).
    std::optional<OpenPopup> CreatePopup();
    /// Uses these settings (nullptr: none) and their tracker from now on.
    void BindSettings(UserConsentSettings* settings);
    void SetConsent(bool value);
    const std::string* PopupTemplate() const;

    UserConsentSettings* m_settings = nullptr;
    UserConsentTracker* m_tracker = nullptr;
    PopupOf m_popupOf;
    std::optional<bool> m_cachedConsent;
    ConsentListeners m_onOpen;
    ConsentListeners m_onClose;
    int m_openPopups = 0;
};

}  // namespace TModules::UserConsent
