// The conversion data an earlier release left in the key-value store, read on its own.
#include "FuzzSupport.h"

#include "engine/serial/ValueDictionary.h"
#include "engine/storage/KeyValueStore.h"
#include "packages/analytics-module/Runtime/Core/AppsFlyerConversionData.h"

using TModules::Analytics::AppsFlyerConversionData;

// Prepares the shared engine once, before any input runs. A seed-writing run ends inside
// WriteSeedsIfAsked and never returns from here. The seeds spell the key and value arrays under
// three pairs of field names, the last pair with empty arrays.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    trayfulfuzz::World();
    trayfulfuzz::WriteSeedsIfAsked([] {
        return std::vector<std::string>{
            R"({"exists":true,"m_keys":["media_source","campaign","af_siteid"],"m_values":["googleadwords_int","summer","__ANALYTICS_MODULE_NULL_VALUE"]})",
            R"({"exists":true,"cachedConversionDataKeys":["media_source"],"cachedConversionDataValues":["Twitter"]})",
            R"({"m_cachedConversionDataKeys":[],"m_cachedConversionDataValues":[]})",
        };
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A new store for each input keeps one run from affecting the next.
    auto store = engine::KeyValueStore::InMemory();
    store->SetString(AppsFlyerConversionData::PLAYER_PREFS_KEY, std::string(trayfulfuzz::Text(data, size)));
    AppsFlyerConversionData read = AppsFlyerConversionData::Load(*store);
    engine::ValueDictionary properties;
    // Populate puts the loaded record to use, so the run goes beyond parsing.
    read.Populate(properties);
    return 0;
}
