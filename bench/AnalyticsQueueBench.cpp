// The analytics module's pending-event queue on a file store, through the whole pipeline:
//   - an event queued and made durable, at 10 and at 1,000 pending events (the cost must not grow
//     with the queue: 1,000 / 10 <= 1.5, p99 <= 100 us);
//   - the frame's drain step at 1,000 pending (p99 <= 0.1 ms on one core), with the adapter a
//     no-op (/0), with the real product-analytics client (/1), and with the real product-analytics
//     and mobile-analytics clients taking every other event (/2), the steps back to back (/0) or a
//     millisecond apart (/1000), as a frame's would be. The clients hand each row to their
//     outboxes' writer threads; the figures are the main thread's;
//   - an event sent straight out with nothing queued, through the product-analytics client: the
//     tracker's call returns once the client's writer has committed it;
//   - the module's start-up with 5,000 pending (<= 20 ms);
//   - the two texts written with each queued event, by the JSON library and straight from the
//     members.
// Per-iteration times are taken by hand so the counters show p50 and p99 beside the mean.
#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/resources/Resources.h"
#include "engine/storage/KeyValueStore.h"
#include "packages/analytics-module/Runtime/Core/Adapters/AmplitudeAdapterEnabled.h"
#include "packages/analytics-module/Runtime/Core/Adapters/FacebookAdapterDisabled.h"
#include "packages/analytics-module/Runtime/Core/Adapters/FirebaseAdapterDisabled.h"
#include "packages/analytics-module/Runtime/Core/Adapters/FirebaseAdapterEnabled.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsModule.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsModuleSettings.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/NoUserDataScriptableTracker.h"
#include "packages/analytics-module/Runtime/Core/InstallParameters.h"
#include "packages/analytics-module/Runtime/Core/TrackEventCacheDataQueue.h"
#include "packages/analytics-module/Runtime/Core/UserData/AnalyticsUserData.h"
#include "sdk/outbox/Outbox.h"
#include "sdk/amplitude/AmplitudeClient.h"
#include "sdk/firebase/Firebase.h"

#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace TModules::Analytics;
using Clock = std::chrono::steady_clock;

class BenchTracker : public NoUserDataScriptableTracker {
public:
    // With `alternate`, every other event goes to the mobile-analytics endpoint.
    bool alternate = false;
    void Raise(const engine::ValueDictionary& data) {
        const bool firebase = alternate && (m_raised++ % 2 == 1);
        TrackEvent("LEVEL_END", &data, firebase ? ETrackingEndpoint::FIREBASE : ETrackingEndpoint::AMPLITUDE);
    }

private:
    uint64_t m_raised = 0;
};

class NoAmplitude : public IAmplitudeAdapter {
public:
    void Initialize() override {}
    void TrackEvent(std::string_view, const engine::ValueDictionary*, const engine::ValueDictionary*) override {}
    void UploadEvents() override {}
    void TrackRevenue(std::string_view, int, float) override {}
};

// Sending held back until Release().
class GateAdjust : public IAdjustAdapter {
public:
    explicit GateAdjust(bool open) : m_open(open) {}
    InstallParameters* parameters = nullptr;
    void Initialize(InstallParameters& p) override {
        parameters = &p;
        if (m_open) p.Timeout();
    }
    void TrackEvent(std::string_view, engine::ValueDictionary*) override {}

private:
    bool m_open;
};

// TRAYFUL_BENCH_FRAME_CORE=N pins the benchmark's own thread (the game's main thread) to core N
// once a rig has started, leaving the threads the clients started free to run on other cores, as
// they do in the game. (`taskset` pins the whole process, background threads included.)
void PinFrameThread() {
    const char* core = std::getenv("TRAYFUL_BENCH_FRAME_CORE");
    if (!core || !*core) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(std::atoi(core), &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// A data folder, an engine, a store file, the shipped settings and a started module.
struct Rig {
    fs::path dir;
    std::unique_ptr<engine::Engine> eng;
    std::unique_ptr<engine::KeyValueStore> store;
    std::unique_ptr<sdk::amplitude::AmplitudeClient> client;
    std::unique_ptr<sdk::firebase::FirebaseClient> firebaseClient;
    std::unique_ptr<engine::Resources> resources;
    GateAdjust* gate = nullptr;
    BenchTracker tracker;
    engine::Task<> start;
    engine::ValueDictionary data{{"level", 12}, {"result", "win"}, {"time_left", 31.5}, {"boosters", 2}, {"relaxed", false}};

    explicit Rig(const char* name, bool keepDir = false)
        : dir(fs::temp_directory_path() / ("trayful-bench-" + std::to_string(getpid()) + "-" + name)) {
        engine::Log::SetConsoleEnabled(false);
        if (!keepDir) {
            fs::remove_all(dir);
            fs::create_directories(dir);
        }
        eng = std::make_unique<engine::Engine>();
    }
    ~Rig() {
        Stop();
        eng.reset();
        AScriptableTracker<>::SetKeyValueStore(nullptr);
    }
    void Remove() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Clients: 0 none (a no-op adapter), 1 product analytics, 2 product and mobile analytics.
    void Start(bool open, int clients) {
        const bool realClient = clients > 0;
        store = engine::KeyValueStore::OpenFile(dir / "prefs.sqlite");
        AScriptableTracker<>::SetKeyValueStore(store.get());
        resources = std::make_unique<engine::Resources>(fs::path(TRAYFUL_SOURCE_DIR) / "game" / "Assets");
        AnalyticsModuleSettings::RegisterAssetTypes(*resources);
        AnalyticsModuleSettings* settings = AnalyticsModuleSettings::Load(*resources);
        AnalyticsModuleServices services;
        services.store = store.get();
        services.resources = resources.get();
        services.settings = settings;
        if (realClient) {
            client = std::make_unique<sdk::amplitude::AmplitudeClient>(dir / "amplitude.sqlite");
            services.amplitude = std::make_unique<AmplitudeAdapterEnabled>(*settings, std::nullopt, client.get());
        } else {
            services.amplitude = std::make_unique<NoAmplitude>();
        }
        if (clients > 1) {
            firebaseClient = std::make_unique<sdk::firebase::FirebaseClient>(dir / "firebase.sqlite");
            services.firebase = std::make_unique<FirebaseAdapterEnabled>(firebaseClient.get());
            tracker.alternate = true;
        } else {
            services.firebase = std::make_unique<FirebaseAdapterDisabled>();
        }
        services.facebook = std::make_unique<FacebookAdapterDisabled>();
        auto adjust = std::make_unique<GateAdjust>(open);
        gate = adjust.get();
        services.adjust = std::move(adjust);
        services.getAdvertisingIdentifier = []() -> engine::Task<std::optional<std::string>> { co_return std::nullopt; };
        services.isTrackingAllowed = [] { return false; };
        AnalyticsModule::Configure(std::move(services));
        start = AnalyticsModule::Initialize();
        PinFrameThread();
    }
    void Stop() {
        if (AnalyticsModule* m = AnalyticsModule::instance()) eng->DestroyImmediate(m->gameObject());
        start = {};
        client.reset();
        firebaseClient.reset();
        resources.reset();
        AScriptableTracker<>::SetKeyValueStore(nullptr);
        store.reset();
    }
    TrackEventCacheDataQueue& queue() { return *AnalyticsModule::instance()->pendingEvents(); }
    void Fill(int pending) {
        while (queue().Count() < pending) tracker.Raise(data);
    }
};

// This thread's CPU time: on a busy machine the wall clock also counts the moments the scheduler
// gave the core to another process, which no change here can win back.
double ThreadCpuMicros() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Wall and CPU time of one timed step.
struct StepTimes {
    std::vector<double> wall, cpu;
    Clock::time_point wallStart;
    double cpuStart = 0;
    StepTimes() {
        wall.reserve(100000);
        cpu.reserve(100000);
    }
    void Begin() {
        wallStart = Clock::now();
        cpuStart = ThreadCpuMicros();
    }
    void End() {
        cpu.push_back(ThreadCpuMicros() - cpuStart);
        wall.push_back(std::chrono::duration<double, std::micro>(Clock::now() - wallStart).count());
    }
};

void Report(benchmark::State& state, std::vector<double>& micros, const char* prefix = "") {
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    double sum = 0;
    for (double m : micros) sum += m;
    const std::string p = prefix;
    state.counters[p + "mean_us"] = sum / static_cast<double>(micros.size());
    state.counters[p + "p50_us"] = micros[micros.size() / 2];
    state.counters[p + "p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    state.counters[p + "p999_us"] = micros[std::min(micros.size() - 1, micros.size() * 999 / 1000)];
}

void Report(benchmark::State& state, StepTimes& times) {
    Report(state, times.wall);
    Report(state, times.cpu, "cpu_");
}

void BM_AnalyticsEnqueuePersist(benchmark::State& state) {
    const int pending = static_cast<int>(state.range(0));
    Rig rig("enqueue");
    rig.Start(/*open=*/false, /*clients=*/0);
    rig.Fill(pending);
    StepTimes times;
    for (auto _ : state) {
        times.Begin();
        rig.tracker.Raise(rig.data);  // queued: the install parameters may not be sent yet
        times.End();
        state.PauseTiming();
        rig.queue().Dequeue();
        rig.queue().Save();
        if (state.range(1) > 0) std::this_thread::sleep_for(std::chrono::microseconds(state.range(1)));
        state.ResumeTiming();
    }
    Report(state, times);
    rig.Stop();
    rig.Remove();
}
// Arguments: pending events, µs between events (0 back to back; 1000 a millisecond apart, the
// thread sleeping in between as it does between frames).
BENCHMARK(BM_AnalyticsEnqueuePersist)->Args({10, 0})->Args({1000, 0})->Args({10, 1000})->Args({1000, 1000})->Unit(benchmark::kMicrosecond);

// The two texts written with every queued event, the module's user record (saved by its tracker
// before each event) and the queued record, each written by the JSON library (0: a value built,
// then printed) and straight from the members (1: what the module uses).
void BM_AnalyticsRecordText(benchmark::State& state) {
    AnalyticsUserData user;
    user.playerPrefsKey = "AnalyticsModule_User_Data";
    user.appName = "Trayful";
    user.deviceId = "3f2b6c1e-8d4a-4f0e-9b7a-2c5d8e1f6a90";
    user.deviceType = "phone";
    user.idfa_gaid = "00000000-0000-0000-0000-000000000000";
    user.cohortDateTime = 639012345678901234;
    user.cohortDay = "2026-12-25";
    user.cohortDayNumber = 359;
    user.cohortYearNumber = 2026;
    user.cohortWeekday = 5;
    user.cohortWeekNumber = 52;
    user.startVersion = user.appVersion = "1.0.0";
    user.sessionCount = 14;
    user.timeSpentInGame = 5321;
    user.lastSeen = user.lastSessionDateTime = 639012345999901234;
    user.hasOpenSession = true;
    engine::ValueDictionary userProperties;
    user.Populate(userProperties);
    engine::ValueDictionary data{{"level", 12}, {"result", "win"}, {"time_left", 31.5}, {"boosters", 2}, {"relaxed", false}};
    TrackEventCacheData record;
    record.Fill("LEVEL_END", &data, &userProperties, ETrackingEndpoint::AMPLITUDE, sdk::Outbox::NewEventId());
    const bool direct = state.range(0) == 1;
    std::string text;
    for (auto _ : state) {
        if (direct) {
            text = engine::Json::ToJson(user);
            text.clear();
            record.AppendJson(text);
        } else {
            text = engine::Json::Dump(engine::Json::ToValue(user));
            text = engine::Json::Dump(record.ToJson());
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.SetLabel(direct ? "direct" : "library");
    state.counters["record_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_AnalyticsRecordText)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_AnalyticsDrainStep(benchmark::State& state) {
    Rig rig("drain");
    rig.Start(/*open=*/false, /*clients=*/static_cast<int>(state.range(1)));
    rig.Fill(static_cast<int>(state.range(0)));
    rig.gate->parameters->Timeout();
    if (rig.firebaseClient) rig.firebaseClient->WaitForChecks();  // its answer is taken by the next frame
    rig.eng->Step();  // the start-up ends; its frame drained one
    rig.tracker.Raise(rig.data);
    AnalyticsModule& module = *AnalyticsModule::instance();
    StepTimes times;
    for (auto _ : state) {
        times.Begin();
        module.LateUpdate();
        times.End();
        state.PauseTiming();
        rig.tracker.Raise(rig.data);  // behind the others: the queue stays as long
        // The game drains one a frame: the rest of a frame (/1000 µs here) passes between steps,
        // so a moment the disk holds the clients' writes up falls on the steps of that moment only.
        if (state.range(2) > 0) std::this_thread::sleep_for(std::chrono::microseconds(state.range(2)));
        state.ResumeTiming();
    }
    Report(state, times);
    rig.Stop();
    rig.Remove();
}
// Arguments: pending events, the clients (0 a no-op adapter, 1 product analytics, 2 product and
// mobile analytics), µs between steps.
BENCHMARK(BM_AnalyticsDrainStep)
    ->Args({1000, 0, 0})
    ->Args({1000, 1, 0})
    ->Args({1000, 1, 1000})
    ->Args({1000, 2, 0})
    ->Args({1000, 2, 1000})
    ->Unit(benchmark::kMicrosecond);

void BM_AnalyticsSendDirect(benchmark::State& state) {
    Rig rig("direct");
    rig.Start(/*open=*/true, /*clients=*/1);
    rig.eng->StepFrames(4);  // the launch events leave; nothing waits
    if (!AnalyticsModule::instance()->canSendEvents()) {
        state.SkipWithError("events do not leave at once");
        return;
    }
    StepTimes times;
    for (auto _ : state) {
        times.Begin();
        rig.tracker.Raise(rig.data);
        times.End();
        if (state.range(0) > 0) {
            state.PauseTiming();
            std::this_thread::sleep_for(std::chrono::microseconds(state.range(0)));
            state.ResumeTiming();
        }
    }
    Report(state, times);
    rig.Stop();
    rig.Remove();
}
// Argument: µs between events.
BENCHMARK(BM_AnalyticsSendDirect)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_AnalyticsStartUp(benchmark::State& state) {
    const int pending = static_cast<int>(state.range(0));
    {
        Rig fill("startup");
        fill.Start(/*open=*/false, /*clients=*/0);
        fill.Fill(pending);
        fill.Stop();
    }
    Rig rig("startup", /*keepDir=*/true);
    std::vector<double> micros;
    for (auto _ : state) {
        state.PauseTiming();
        rig.Stop();
        rig.store = nullptr;
        state.ResumeTiming();
        const auto begin = Clock::now();
        rig.Start(/*open=*/true, /*clients=*/0);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
        if (!rig.start.IsCompleted() || rig.queue().Count() < pending) {
            state.SkipWithError("the start-up did not end with the queue loaded");
            break;
        }
    }
    Report(state, micros);
    rig.Stop();
    rig.Remove();
}
BENCHMARK(BM_AnalyticsStartUp)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
