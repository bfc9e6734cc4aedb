// The asset loader on any file: every registered record type (levels, items, tags, boosters and
// their behaviours, the catalogues, the item templates, the modules' settings and trackers) is
// read from the bytes, then used the way the game first uses it. Seeds: the shipped assets.
#include "FuzzSupport.h"

#include "Core/Data/BoosterAssetTypes.h"
#include "Core/Data/BoosterList.h"
#include "Core/Data/CatalogueError.h"
#include "Core/Data/DataAssetTypes.h"
#include "Core/Data/LevelList.h"
#include "Core/Data/ObjectList.h"
#include "Core/Data/TagList.h"
#include "Scenes/ItemTemplates.h"
#include "engine/resources/Resources.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsModuleSettings.h"
#include "packages/user-consent-module/Runtime/Scripts/UserConsentSettings.h"

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const fs::path& Root() {
    static const fs::path root = [] {
        fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        fs::path r = base / ("trayful-fuzz-assets-" + std::to_string(getpid()));
        fs::create_directories(r / "Data");
        return r;
    }();
    return root;
}

void Exercise(engine::Asset* asset) {
    try {
        if (auto* levels = dynamic_cast<trayful::LevelList*>(asset)) {
            for (int32_t i = -1; i <= static_cast<int32_t>(levels->Items.size()); ++i) levels->LevelProblem(i);
            levels->LoadLevelData(INT32_MAX, [](trayful::LoadLevelCallback) {});
        } else if (auto* objects = dynamic_cast<trayful::ObjectList*>(asset)) {
            objects->LoadItemDataById("Apple");
        } else if (auto* tags = dynamic_cast<trayful::TagList*>(asset)) {
            tags->LoadItemDataById("Red");
        } else if (auto* boosters = dynamic_cast<trayful::BoosterList*>(asset)) {
            boosters->LoadLevelData(0, [](trayful::LoadBoosterCallback) {});
        }
    } catch (const trayful::CatalogueError&) {
        // Bad catalogue data is reported this way by design.
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    trayfulfuzz::World();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path file = Root() / "Data" / "Fuzzed.json";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    engine::Resources resources(Root());
    trayful::RegisterDataAssetTypes(resources);
    trayful::RegisterBoosterTypes(resources);
    resources.Register<trayful::ItemTemplateList>("ItemTemplateList");
    TModules::Analytics::AnalyticsModuleSettings::RegisterAssetTypes(resources);
    TModules::UserConsent::UserConsentSettings::RegisterAssetTypes(resources);
    Exercise(resources.LoadAsset("Data/Fuzzed"));
    return 0;
}
