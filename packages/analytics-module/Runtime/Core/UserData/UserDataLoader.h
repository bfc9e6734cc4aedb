#pragma once
// Loads a tracker's record from the key-value store, or makes a new one.
#include "engine/serial/JsonSerializer.h"
#include "engine/storage/KeyValueStore.h"
#include "packages/analytics-module/Runtime/Core/UserData/AUserData.h"

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace TModules::Analytics {

class UserDataLoader {
public:
    /// The record stored under `playerPrefsKey` when it reads and is valid, else a new one (saved
    /// at once, replacing what the key held). Unusable stored text is logged and first copied to
    /// "<playerPrefsKey>.damaged", so replacing it loses nothing. The record is bound to `store`
    /// and carries the key it was loaded under. Never fails.
    template <class T>
    static std::shared_ptr<T> Load(engine::KeyValueStore& store, std::string_view playerPrefsKey);

    /// A new record: InitializeUserData, key set, saved at once, logged.
    template <class T>
    static std::shared_ptr<T> CreateNew(engine::KeyValueStore& store, std::string_view playerPrefsKey);

    /// The key that keeps the unusable text found under `playerPrefsKey`.
    static std::string DamagedKey(std::string_view playerPrefsKey);

private:
    static void ReportUnreadable(engine::KeyValueStore& store, std::string_view key, const std::string& text,
                                 const std::string& reason);
    static void ReportInvalid(engine::KeyValueStore& store, std::string_view key, const std::string& text,
                              const AUserData& record);
    static void ReportCreated(const AUserData& record);
};

template <class T>
std::shared_ptr<T> UserDataLoader::Load(engine::KeyValueStore& store, std::string_view playerPrefsKey) {
    static_assert(std::is_base_of_v<AUserData, T> && std::is_default_constructible_v<T>,
                  "user data records derive from AUserData and are constructible without arguments");
    const std::string text = store.GetString(playerPrefsKey);
    if (!text.empty()) {
        auto record = std::make_shared<T>();
        record->BindStore(&store);
        std::string error;
        if (!engine::Json::FromJson(text, *record, &error)) {
            ReportUnreadable(store, playerPrefsKey, text, error);
        } else {
            // The record answers to the key it lives under, whatever its text claims; otherwise a
            // record with a missing or stale key member would save somewhere else from now on.
            record->playerPrefsKey = std::string(playerPrefsKey);
            record->OnAfterDeserialize();
            if (record->IsValid()) return record;
            ReportInvalid(store, playerPrefsKey, text, *record);
        }
    }
    return CreateNew<T>(store, playerPrefsKey);
}

template <class T>
std::shared_ptr<T> UserDataLoader::CreateNew(engine::KeyValueStore& store, std::string_view playerPrefsKey) {
    auto record = std::make_shared<T>();
    record->BindStore(&store);
    record->InitializeUserData();
    record->playerPrefsKey = std::string(playerPrefsKey);
    record->Save();
    ReportCreated(*record);
    return record;
}

}  // namespace TModules::Analytics
