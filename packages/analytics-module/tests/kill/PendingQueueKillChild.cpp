// The child of the kill test: a module on a file store and a real product-analytics client that
// raises numbered events and drains its queue, frame after frame, until it is killed. After each
// event the pipeline accepted it writes "<run> <n>\n" to its standard output: the acknowledgement.
// Sending is held back for a random number of frames at the start of each run, so events go both
// through the queue and straight out.
//
//   analytics_queue_kill_child <data dir> <run> <seed>
#include "engine/app/Engine.h"
#include "engine/log/Log.h"
#include "engine/resources/Resources.h"
#include "engine/storage/KeyValueStore.h"
#include "packages/analytics-module/Runtime/Core/Adapters/AmplitudeAdapterEnabled.h"
#include "packages/analytics-module/Runtime/Core/Adapters/FacebookAdapterDisabled.h"
#include "packages/analytics-module/Runtime/Core/Adapters/FirebaseAdapterDisabled.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsModule.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsModuleSettings.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/NoUserDataScriptableTracker.h"
#include "packages/analytics-module/Runtime/Core/InstallParameters.h"
#include "sdk/amplitude/AmplitudeClient.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

using namespace TModules::Analytics;

class KillTestTracker : public NoUserDataScriptableTracker {
public:
    bool Raise(const engine::ValueDictionary& data) { return TrackEvent("KILL_TEST", &data); }
};

class GateAdjust : public IAdjustAdapter {
public:
    InstallParameters* installParameters = nullptr;
    void Initialize(InstallParameters& parameters) override { installParameters = &parameters; }
    void TrackEvent(std::string_view, engine::ValueDictionary*) override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <data dir> <run> <seed>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const int run = std::atoi(argv[2]);
    std::mt19937 random(static_cast<unsigned>(std::atoi(argv[3])));

    engine::Log::SetConsoleEnabled(false);
    engine::Engine eng;
    auto store = engine::KeyValueStore::OpenFile(dir / "prefs.sqlite");
    AScriptableTracker<>::SetKeyValueStore(store.get());
    sdk::amplitude::AmplitudeClient client(dir / "amplitude.sqlite");
    engine::Resources resources(std::filesystem::path(TRAYFUL_SOURCE_DIR) / "game" / "Assets");
    AnalyticsModuleSettings::RegisterAssetTypes(resources);
    AnalyticsModuleSettings* settings = AnalyticsModuleSettings::Load(resources);
    if (!settings) return 3;

    AnalyticsModuleServices services;
    services.store = store.get();
    services.resources = &resources;
    services.settings = settings;
    services.amplitude = std::make_unique<AmplitudeAdapterEnabled>(*settings, std::nullopt, &client);
    services.firebase = std::make_unique<FirebaseAdapterDisabled>();
    services.facebook = std::make_unique<FacebookAdapterDisabled>();
    auto gate = std::make_unique<GateAdjust>();
    GateAdjust* gateAdapter = gate.get();
    services.adjust = std::move(gate);
    services.getAdvertisingIdentifier = []() -> engine::Task<std::optional<std::string>> { co_return std::nullopt; };
    services.isTrackingAllowed = [] { return false; };
    AnalyticsModule::Configure(std::move(services));
    engine::Task<> start = AnalyticsModule::Initialize();
    if (!AnalyticsModule::isInitialized()) return 4;

    KillTestTracker tracker;
    const int releaseAt = static_cast<int>(random() % 20);
    int n = 0;
    for (int frame = 0;; ++frame) {
        if (frame == releaseAt) gateAdapter->installParameters->Timeout();
        const int count = static_cast<int>(random() % 3);
        for (int i = 0; i < count; ++i, ++n) {
            engine::ValueDictionary data{{"run", run}, {"n", n}};
            tracker.Raise(data);
            char line[32];
            const int length = std::snprintf(line, sizeof line, "%d %d\n", run, n);
            if (write(STDOUT_FILENO, line, static_cast<size_t>(length)) != length) return 5;
        }
        eng.Step();
    }
}
