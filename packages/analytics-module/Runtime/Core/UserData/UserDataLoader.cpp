/*
 * Holds the reporting half of loading that needs no record type, called from the Load and
 * CreateNew templates. Load reports unusable text before it calls CreateNew, whose Save overwrites
 * the original key; in the other order the old text would be gone before it was copied.
 */
#include "packages/analytics-module/Runtime/Core/UserData/UserDataLoader.h"

#include "packages/analytics-debug/AnalyticsDebug.h"

namespace TModules::Analytics {

namespace {

void KeepDamaged(engine::KeyValueStore& store, std::string_view key, const std::string& text,
                 const std::string& reason) {
    // There is one such key per record, so a later damaged text replaces the copy kept earlier.
    const std::string damagedKey = UserDataLoader::DamagedKey(key);
    store.SetString(damagedKey, text);
    ANALYTICS_DEBUG_LOG_WARNING("User data under '" + std::string(key) + "' " + reason +
                                "; its text was kept under '" + damagedKey + "' and a new record replaces it");
}

}  // namespace

std::string UserDataLoader::DamagedKey(std::string_view playerPrefsKey) {
    return std::string(playerPrefsKey) + ".damaged";
}

void UserDataLoader::ReportUnreadable(engine::KeyValueStore& store, std::string_view key, const std::string& text,
                                      const std::string& reason) {
    ANALYTICS_DEBUG_LOG_ERROR("Old user, but serialization failed!");
    KeepDamaged(store, key, text, "could not be read (" + reason + ")");
}

void UserDataLoader::ReportInvalid(engine::KeyValueStore& store, std::string_view key, const std::string& text,
                                   const AUserData& record) {
    // The log shows the record as parsed, but the copy keeps the raw stored text, including
    // anything parsing dropped.
    ANALYTICS_DEBUG_LOG_ERROR("Old user, but data is not valid!\nuserData: " + record.ToString());
    KeepDamaged(store, key, text, "is not valid");
}

void UserDataLoader::ReportCreated(const AUserData& record) {
    ANALYTICS_DEBUG_LOG_FORMAT("Creating new user ({0})\n{1}", record.playerPrefsKey, record.ToString());
}

}  // namespace TModules::Analytics
