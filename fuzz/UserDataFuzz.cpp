// The stored user-data records read back from the key-value store, whatever text is there: the
// analytics module's own record and the consent module's. The first byte picks the record.
#include "FuzzSupport.h"

#include "engine/serial/ValueDictionary.h"
#include "engine/storage/KeyValueStore.h"
#include "packages/analytics-module/Runtime/Core/UserData/AnalyticsUserData.h"
#include "packages/analytics-module/Runtime/Core/UserData/UserDataLoader.h"
#include "packages/user-consent-module/Runtime/Scripts/AnalyticsTracker/UserConsentUserData.h"

namespace {

using TModules::Analytics::AnalyticsUserData;
using TModules::Analytics::UserDataLoader;
using TModules::UserConsent::UserConsentUserData;

constexpr std::string_view kAnalyticsKey = "AnalyticsModule_User_Data";
constexpr std::string_view kConsentKey = "UserConsent_Analytics_UserData";

}  // namespace

// Makes three seeds, each a selector byte followed by a record's JSON, matching how
// LLVMFuzzerTestOneInput reads its input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    trayfulfuzz::World();
    trayfulfuzz::WriteSeedsIfAsked([] {
        auto store = engine::KeyValueStore::InMemory();
        std::vector<std::string> seeds;
        // Built by count, because the literal "\0" converts to an empty string and the selector
        // byte would vanish.
        seeds.push_back(std::string(1, '\0') + UserDataLoader::CreateNew<AnalyticsUserData>(*store, kAnalyticsKey)->ToJson());
        auto returning = UserDataLoader::CreateNew<AnalyticsUserData>(*store, kAnalyticsKey);
        // Gives the corpus a returning user as well, with 41 sessions behind them.
        returning->isNewUser = false;
        returning->sessionCount = 41;
        seeds.push_back(std::string(1, '\0') + returning->ToJson());
        seeds.push_back(std::string(1, '\1') + UserDataLoader::CreateNew<UserConsentUserData>(*store, kConsentKey)->ToJson());
        return seeds;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An empty input has no selector byte, and size - 1 would wrap round to the largest size_t.
    if (size == 0) return 0;
    const std::string text(trayfulfuzz::Text(data + 1, size - 1));
    auto store = engine::KeyValueStore::InMemory();
    // Parity decides, so every byte value picks a record: 0 and 2 the analytics one, 1 and 255 the
    // consent one.
    if (data[0] % 2 == 0) {
        store->SetString(kAnalyticsKey, text);
        auto record = UserDataLoader::Load<AnalyticsUserData>(*store, kAnalyticsKey);
        engine::ValueDictionary properties;
        record->Populate(properties);
        record->Save();
    } else {
        store->SetString(kConsentKey, text);
        // This branch only loads and saves; Populate is exercised on the analytics record alone.
        UserDataLoader::Load<UserConsentUserData>(*store, kConsentKey)->Save();
    }
    return 0;
}
