/*
 * Turns a record into JSON through the derived class's ToJson override and puts that text in the
 * bound store under the record's key.
 */
#include "packages/analytics-module/Runtime/Core/UserData/AUserData.h"

#include "engine/storage/KeyValueStore.h"
#include "packages/analytics-debug/AnalyticsDebug.h"

namespace TModules::Analytics {

void AUserData::Save() const {
    if (!m_store) {
        ANALYTICS_DEBUG_LOG_ERROR("User data '" + playerPrefsKey +
                                  "' was not saved: it is bound to no key-value store");
        return;
    }
    m_store->SetString(playerPrefsKey, ToJson());
}

}  // namespace TModules::Analytics
