// The stored install parameters read back from the key-value store, with whatever conversion
// data an earlier release left beside them: the first input line is the conversion data, the
// rest the install parameters.
#include "FuzzSupport.h"

#include "engine/serial/ValueDictionary.h"
#include "engine/storage/KeyValueStore.h"
#include "packages/analytics-module/Runtime/Core/AdjustAttribution.h"
#include "packages/analytics-module/Runtime/Core/AppsFlyerConversionData.h"
#include "packages/analytics-module/Runtime/Core/InstallParameters.h"
#include "packages/analytics-module/Runtime/Core/UserData/UserDataLoader.h"

namespace {

using TModules::Analytics::AppsFlyerConversionData;
using TModules::Analytics::InstallParameters;
using TModules::Analytics::UserDataLoader;

}  // namespace

// libFuzzer calls this once, before the first input. The lambda builds three seeds in the layout
// that LLVMFuzzerTestOneInput splits: a fresh record, the same record after an Adjust attribution,
// and that record again with conversion data in front.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    trayfulfuzz::World();
    trayfulfuzz::WriteSeedsIfAsked([] {
        auto store = engine::KeyValueStore::InMemory();
        std::vector<std::string> seeds;
        auto fresh = UserDataLoader::CreateNew<InstallParameters>(*store, InstallParameters::PLAYER_PREFS_KEY);
        // The leading newline makes the conversion line empty, so all of the JSON after it lands
        // under the install parameters' key.
        seeds.push_back("\n" + fresh->ToJson());
        TModules::Analytics::AdjustAttribution attribution;
        attribution.network = "Facebook Ads";
        attribution.campaign = "spring";
        attribution.costAmount = 0.25;
        fresh->UpdateWithAdjustAttribution(attribution);
        seeds.push_back("\n" + fresh->ToJson());
        // The conversion JSON must stay free of line breaks, because the first one ends it.
        seeds.push_back(R"({"exists":true,"m_keys":["media_source","campaign"],"m_values":["x","__ANALYTICS_MODULE_NULL_VALUE"]})"
                        "\n" +
                        fresh->ToJson());
        return seeds;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = trayfulfuzz::Text(data, size);
    // Only the first newline splits: "a\nb\nc" stores "a" as conversion data and "b\nc" as install
    // parameters.
    const size_t newline = text.find('\n');
    // A new store for each input keeps what Save writes from reaching the next one.
    auto store = engine::KeyValueStore::InMemory();
    if (newline != std::string_view::npos) {
        store->SetString(AppsFlyerConversionData::PLAYER_PREFS_KEY, std::string(text.substr(0, newline)));
        store->SetString(InstallParameters::PLAYER_PREFS_KEY, std::string(text.substr(newline + 1)));
    } else {
        // With no newline the conversion key is not written at all, unlike an empty first line,
        // which stores an empty string there.
        store->SetString(InstallParameters::PLAYER_PREFS_KEY, std::string(text));
    }
    auto record = UserDataLoader::Load<InstallParameters>(*store, InstallParameters::PLAYER_PREFS_KEY);
    engine::ValueDictionary properties;
    record->Populate(properties);
    record->Save();
    return 0;
}
