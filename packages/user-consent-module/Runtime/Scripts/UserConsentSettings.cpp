/*
 * Picks the tracker the settings use and connects the settings type to the resource database.
 */
#include "packages/user-consent-module/Runtime/Scripts/UserConsentSettings.h"

#include "engine/resources/Resources.h"

namespace TModules::UserConsent {

UserConsentTracker& UserConsentSettings::tracker() {
    // The named tracker is asked for first on every call; if it resolves only later, it takes over
    // from the settings' own one.
    if (UserConsentTracker* named = m_tracker.Get()) return *named;
    if (!m_ownTracker) m_ownTracker = std::make_unique<UserConsentTracker>();
    return *m_ownTracker;
}

void UserConsentSettings::RegisterAssetTypes(engine::Resources& resources) {
    resources.Register<UserConsentSettings>("UserConsentSettings");
    resources.Register<UserConsentTracker>("UserConsentTracker");
}

UserConsentSettings* UserConsentSettings::Load(engine::Resources& resources) {
    return resources.Load<UserConsentSettings>(RESOURCE_PATH);
}

}  // namespace TModules::UserConsent
