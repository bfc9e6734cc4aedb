/*
 * Keeps one yes/no consent and runs the popup that asks for it. Reads go through a cached value
 * backed by the persistent store, and writes update the cache first and are then saved at once.
 * Showing a popup checks that settings and templates exist, builds the canvas and the popup in the
 * active scene, waits for the answer, stores it, removes the canvas and then tells the close
 * listeners. Failures are logged and end as CANCEL, which leaves the stored consent alone.
 */
#include "packages/user-consent-module/Runtime/Scripts/AConsentArea.h"

#include "engine/app/Engine.h"
#include "engine/app/StoreService.h"
#include "engine/async/Awaitables.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/log/Trace.h"
#include "packages/user-consent-debug/UserConsentDebug.h"
#include "packages/user-consent-module/Runtime/Scripts/AUserConsentPopup.h"
#include "packages/user-consent-module/Runtime/Scripts/UserConsentModule.h"
#include "packages/user-consent-module/Runtime/Scripts/UserConsentSettings.h"
#include "packages/user-consent-module/Runtime/Scripts/UserConsentTemplates.h"

#include <exception>

namespace TModules::UserConsent {

namespace {

constexpr std::string_view kCanvasName = "User Consent Canvas";

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace

// popupOf is a pointer to a settings member function; PopupTemplate calls it to get the name of
// this area's popup template.
AConsentArea::AConsentArea(UserConsentSettings* settings, PopupOf popupOf) : m_popupOf(popupOf) {
    BindSettings(settings);
}

// The tracker pointer refers into the settings object, so it must be rebound whenever the settings
// change. Null settings select the fallback tracker, so m_tracker is set either way.
void AConsentArea::BindSettings(UserConsentSettings* settings) {
    m_settings = settings;
    m_tracker = settings ? &settings->tracker() : &UserConsentModule::FallbackTracker();
}

bool AConsentArea::consent() {
    if (m_cachedConsent) return *m_cachedConsent;
    engine::KeyValueStore* store = engine::PersistentStore();
    const std::string key(playerPrefsKey());
    if (!store) {
        USER_CONSENT_DEBUG_LOG_ERROR(std::string(logName()) + ": no key-value store is installed; the consent " +
                                     Quoted(key) + " reads as its default, " + UserConsentDebug::ToText(defaultConsent()));
        // Returned without caching, so a store installed later is still read by the next call.
        return defaultConsent();
    }
    bool value = defaultConsent();
    if (store->HasKey(key)) {
        // Two reads with different fallbacks tell a stored integer from a value of another type.
        const int stored = store->GetInt(key, 0);
        // A stored 1 reads as 1 and 1, a stored 0 as 0 and 0; a value of another type returns the
        // fallbacks 0 and 1, which differ.
        if (stored != store->GetInt(key, 1)) {
            USER_CONSENT_DEBUG_LOG_ERROR(std::string(logName()) + ": the store key " + Quoted(key) +
                                         " holds a value that is not an integer; it is left as it is and the consent "
                                         "reads as its default, " + UserConsentDebug::ToText(value));
        } else {
            // Only exactly 1 counts as consent; any other integer, such as 2 or -1, reads as
            // refused.
            value = stored == 1;
        }
    }
    // A default is cached too, so a value of the wrong type is reported once rather than on every
    // read. Later changes made directly in the store are not seen here.
    m_cachedConsent = value;
    return value;
}

void AConsentArea::SetConsent(bool value) {
    // Set before the store is touched, so the answer holds for this run even when there is no
    // store or the save fails.
    m_cachedConsent = value;
    const std::string key(playerPrefsKey());
    if (engine::KeyValueStore* store = engine::PersistentStore()) {
        store->SetInt(key, value ? 1 : 0);
        // A player's answer is written through at once: the periodic save could come after the
        // process is gone, and a lost "Don't allow" would never be asked for again.
        if (store->Save()) {
            engine::Trace::Emit("consent_saved", {{"key", key}, {"value", value ? 1 : 0}});
        } else {
            USER_CONSENT_DEBUG_LOG_ERROR(std::string(logName()) + ": the consent " + Quoted(key) + " = " +
                                         UserConsentDebug::ToText(value) +
                                         " could not be saved (see the store's error); it is kept for this run and "
                                         "the next save retries");
        }
    } else {
        USER_CONSENT_DEBUG_LOG_ERROR(std::string(logName()) + ": no key-value store is installed; the consent " +
                                     Quoted(key) + " = " + UserConsentDebug::ToText(value) + " is kept for this run only");
    }
}

// Writes the default as if it were an answer; the key is not removed from the store.
void AConsentArea::ResetConsent() { SetConsent(defaultConsent()); }

engine::Task<> AConsentArea::ShowPopupAsync() { co_await ShowPopupWithResult(); }

const std::string* AConsentArea::PopupTemplate() const { return m_settings ? &(m_settings->*m_popupOf)() : nullptr; }

bool AConsentArea::IsPopupAvailable() {
    // m_settings is tested again below because a successful load matters here only if it bound the
    // settings to this area.
    if (!m_settings) UserConsentModule::TryLoadSettings();
    if (!m_settings) return false;
    return UserConsentTemplates::FindCanvas(m_settings->canvas()) && UserConsentTemplates::FindPopup(*PopupTemplate());
}

// Needs non-null settings, so IsPopupAvailable must have succeeded first. The open listeners run
// before anything is built, and therefore also when building fails and nullopt is returned.
std::optional<AConsentArea::OpenPopup> AConsentArea::CreatePopup() {
    USER_CONSENT_DEBUG_LOG(std::string(logName()) + " shown");
    m_onOpen.Invoke();

    // Looked up after the open listeners, which may have unloaded the scene or removed a template
    // since the availability check.
    engine::Engine* engine = engine::Engine::TryCurrent();
    engine::Scene* scene = engine ? engine->scenes().active() : nullptr;
    const UserConsentTemplates::CanvasBuilder* buildCanvas = UserConsentTemplates::FindCanvas(m_settings->canvas());
    const UserConsentTemplates::PopupBuilder* buildPopup = UserConsentTemplates::FindPopup(*PopupTemplate());
    if (!scene || !buildCanvas || !buildPopup) {
        USER_CONSENT_DEBUG_LOG_ERROR(std::string(logName()) + ": the popup cannot be built (" +
                                     (!scene ? "no scene is loaded" : "its templates went away") + ")");
        return std::nullopt;
    }

    // Declared outside the try block so that a canvas already built can be removed when the popup
    // builder throws or returns null.
    engine::GameObject* canvas = nullptr;
    AUserConsentPopup* popup = nullptr;
    std::string failure;
    try {
        canvas = (*buildCanvas)(*scene);
        if (!canvas) {
            failure = "the canvas template " + Quoted(m_settings->canvas()) + " built nothing";
        } else {
            canvas->name = std::string(kCanvasName);
            popup = (*buildPopup)(*canvas);
            if (!popup) failure = "the popup template " + Quoted(*PopupTemplate()) + " built nothing";
        }
    } catch (const std::exception& e) {
        failure = std::string("building it failed: ") + e.what();
        popup = nullptr;
    }
    if (!popup) {
        USER_CONSENT_DEBUG_LOG_ERROR(std::string(logName()) + ": the popup cannot be built (" + failure + ")");
        if (canvas) {
            // Hides the half-built canvas at once, as Destroy takes effect only at the end of the
            // frame.
            canvas->SetActive(false);
            engine::Destroy(canvas);
        }
        return std::nullopt;
    }
    // The popup sits in the canvas, laid out relative to it, whatever the builder did.
    if (!popup->gameObject().IsChildOf(*canvas)) popup->gameObject().SetParent(canvas, false);
    return OpenPopup{popup, canvas};
}

// When no popup is available this returns CANCEL without invoking the open or close listeners.
// Otherwise both run, even if CreatePopup fails in between.
engine::Task<EConsent> AConsentArea::ShowPopupWithResult() {
    if (!IsPopupAvailable()) {
        USER_CONSENT_DEBUG_LOG_ERROR(
            std::string(logName()) + ": no popup can be shown: " +
            (m_settings ? "the templates " + Quoted(m_settings->canvas()) + " and " + Quoted(*PopupTemplate()) +
                              " are not both registered (UserConsentTemplates)"
                        : std::string("the settings ") + Quoted(UserConsentSettings::RESOURCE_PATH) + " are missing") +
            "; the consent is left as it is");
        co_return EConsent::CANCEL;
    }

    std::optional<OpenPopup> open = CreatePopup();
    EConsent answer = EConsent::CANCEL;
    if (open) {
        ++m_openPopups;
        answer = co_await open->popup->WaitUntilClosed();
        --m_openPopups;

        // CANCEL matches neither branch, so the earlier consent stays. The answer is stored before
        // the close listeners run, so they already read the new value.
        if (answer == EConsent::DENY) SetConsent(false);
        else if (answer == EConsent::ACCEPT) SetConsent(true);
        USER_CONSENT_DEBUG_LOG_FORMAT("{0} button pressed: {1}", logName(), ToString(answer));

        // Destroying is deferred to the frame's end; the close listeners run once it is done.
        const engine::Ref<engine::GameObject> canvas = open->canvas;
        // The canvas may already be gone by the time the popup closes; then there is nothing to
        // destroy or wait for.
        if (engine::GameObject* c = canvas.Get()) {
            c->SetActive(false);
            engine::Destroy(c);
            co_await engine::WaitUntil([canvas] { return canvas.IsEmpty(); });
        }
    }
    m_onClose.Invoke();
    co_return answer;
}

}  // namespace TModules::UserConsent
