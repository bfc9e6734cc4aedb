/*
 * Builds and starts the analytics module for tests from files it writes to a temporary folder.
 * ModuleFixture turns its tracker list into asset and settings JSON, registers the asset types,
 * hands fake adapters to the module and begins initialization. What the module does then shows up
 * in two places: TrackerCalls for tracker hooks and AdapterLog for adapter calls. A test changes
 * the fixture's members first, then calls Start or BeginStart, and later Release to let held-back
 * events go. The module works with raw pointers to the store and resources, so it is reset before
 * they go away.
 */
#pragma once
// A started analytics module on fakes: a resource folder of its own with the settings and the
// trackers, adapters that record every call, and an advertising identifier that answers at once
// (or never). Restart() is a new run on the same store: the module object, the trackers and their
// records in memory are gone, as after the process was killed.
#include "AnalyticsTestSupport.h"
#include "ModuleTestAccess.h"
#include "engine/resources/Resources.h"
#include "engine/serial/JsonSerializer.h"
#include "packages/analytics-module/Runtime/Core/Adapters/IAdjustAdapter.h"
#include "packages/analytics-module/Runtime/Core/Adapters/IAmplitudeAdapter.h"
#include "packages/analytics-module/Runtime/Core/Adapters/IFacebookAdapter.h"
#include "packages/analytics-module/Runtime/Core/Adapters/IFirebaseAdapter.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsModule.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsModuleSettings.h"
#include "packages/analytics-module/Runtime/Core/InstallParameters.h"
#include "packages/analytics-module/Runtime/Core/TaskCompletionSource.h"
#include "sdk/outbox/Outbox.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace analyticstest {

/// Every hook call of every TestTracker, as "tag:call:event".
inline std::vector<std::string>& TrackerCalls() {
    static std::vector<std::string> calls;
    return calls;
}

class TestUserData : public TModules::Analytics::AUserData {
public:
    std::string tag;
    void InitializeUserData() override {}
    bool IsValid() const override { return true; }
    // Returns what Add reports, so a clash on the tag's user key reaches the caller.
    bool Populate(engine::ValueDictionary& dictionary) const override {
        TrackerCalls().push_back(tag + ":user");
        return dictionary.Add(tag + "_user", tag);
    }
    std::string ToJson() const override { return engine::Json::ToJson(*this); }
    template <class V>
    void Fields(V& v) {
        // The base fields come first, so they lead in the saved JSON as well.
        AUserData::Fields(v);
        v("tag", tag);
    }
};

/// A tracker of the game: its order, tag and whether it adds the key "shared" come from its asset.
class TestTracker : public TModules::Analytics::AScriptableTracker<TestUserData> {
public:
    std::string tag;
    int order = 0;
    bool addShared = false;
    bool throwOnExtra = false;

    // The tag keeps the stored data of trackers apart: "late" saves under "Test_late". Two
    // trackers with the same tag would share one record.
    std::string playerPrefsKey() const override { return "Test_" + tag; }
    int executionOrder() const override { return order; }
    TModules::Analytics::AUserData& GetUserData() override {
        // Set again on every call, so the user data names its tracker whether it is new or was
        // loaded from the store.
        userData()->tag = tag;
        return *userData();
    }
    void OnBeforeTrackEvent(std::string_view eventName) override { TrackerCalls().push_back(tag + ":before:" + std::string(eventName)); }
    void PopulateExtraEventData(std::string_view eventName, engine::ValueDictionary& data) override {
        TrackerCalls().push_back(tag + ":extra:" + std::string(eventName));
        // The call is recorded before the throw and the keys are added after it. A failing tracker
        // is therefore visible in the log but adds none of its own entries to the event.
        if (throwOnExtra) throw std::runtime_error(tag + " failed");
        data.Add(tag + "_extra", order);
        // When several trackers set addShared they all try this same key, each with its own tag,
        // which lets a test see whose value stays in the event.
        if (addShared) data.Add("shared", tag);
    }
    void OnApplicationPause(bool paused) override { TrackerCalls().push_back(tag + ":pause:" + (paused ? "True" : "False")); }

    // Lets a test raise an event as the tracker's own code would, with Amplitude as the endpoint
    // unless told otherwise.
    bool Raise(std::string_view name, const engine::ValueDictionary* data = nullptr,
               TModules::Analytics::ETrackingEndpoint to = TModules::Analytics::ETrackingEndpoint::AMPLITUDE) {
        return TrackEvent(name, data, to);
    }
    bool Revenue(std::string_view item, int quantity, float price) { return TrackRevenue(item, quantity, price); }

    template <class V>
    void Fields(V& v) {
        // These names must match the keys GameTrackerAsset writes, since this is how the asset's
        // values reach the members.
        v("tag", tag);
        v("order", order);
        v("addShared", addShared);
        v("throwOnExtra", throwOnExtra);
    }

protected:
    void Initialize() override { TrackerCalls().push_back(tag + ":init"); }
};

/// What the fake adapters saw, kept by the fixture (the adapters belong to the module).
struct AdapterLog {
    struct Sent {
        std::string name;
        engine::ValueDictionary data;
        // Empty when the adapter was given no user data pointer, which differs from an empty
        // dictionary. For `data` that difference is not kept: a null pointer is recorded as an
        // empty dictionary.
        std::optional<engine::ValueDictionary> userData;
        // The outbox event id in force during the adapter call, read at that moment because it
        // belongs to a scope and not to the arguments.
        std::string eventId;
    };
    // Shared by all the fake adapters, so the order of calls across them can be checked.
    std::vector<std::string> calls;  ///< "amplitude:Initialize", "facebook:SetCollectAdvertiserID(True)", ...
    std::vector<Sent> amplitude, firebase, adjust;
    std::vector<std::string> revenue;
    int uploads = 0;
    // Not owned. Null until the Adjust fake is initialized, and Release depends on it.
    TModules::Analytics::InstallParameters* installParameters = nullptr;
    bool releaseOnInitialize = false;

    std::vector<std::string> Names(const std::vector<Sent>& sent) const {
        std::vector<std::string> out;
        for (const Sent& s : sent) out.push_back(s.name);
        return out;
    }
};

class FakeAmplitude : public TModules::Analytics::IAmplitudeAdapter {
public:
    explicit FakeAmplitude(AdapterLog& log) : m_log(log) {}
    void Initialize() override { m_log.calls.push_back("amplitude:Initialize"); }
    void TrackEvent(std::string_view name, const engine::ValueDictionary* data, const engine::ValueDictionary* user) override {
        // Both dictionaries are copied, so the record does not depend on how long the caller's
        // objects live.
        m_log.amplitude.push_back({std::string(name), data ? *data : engine::ValueDictionary(),
                                   user ? std::optional(*user) : std::nullopt, std::string(sdk::OutboxEventIdScope::Current())});
    }
    void UploadEvents() override { ++m_log.uploads; }
    void TrackRevenue(std::string_view item, int quantity, float price) override {
        m_log.revenue.push_back(std::string(item) + " " + std::to_string(quantity) + " " + engine::ShortestText(price));
    }

private:
    AdapterLog& m_log;
};

class FakeFirebase : public TModules::Analytics::IFirebaseAdapter {
public:
    explicit FakeFirebase(AdapterLog& log) : m_log(log) {}
    void Initialize() override { m_log.calls.push_back("firebase:Initialize"); }
    void TrackEvent(std::string_view name, const engine::ValueDictionary* data) override {
        m_log.firebase.push_back({std::string(name), data ? *data : engine::ValueDictionary(), std::nullopt,
                                  std::string(sdk::OutboxEventIdScope::Current())});
    }

private:
    AdapterLog& m_log;
};

class FakeFacebook : public TModules::Analytics::IFacebookAdapter {
public:
    explicit FakeFacebook(AdapterLog& log) : m_log(log) {}
    void Initialize() override { m_log.calls.push_back("facebook:Initialize"); }
    void SetCollectAdvertiserID(bool collect) override {
        m_log.calls.push_back(std::string("facebook:SetCollectAdvertiserID(") + (collect ? "True" : "False") + ")");
    }

private:
    AdapterLog& m_log;
};

/// Holds sending back until the test releases it, unless releaseOnInitialize.
class FakeAdjust : public TModules::Analytics::IAdjustAdapter {
public:
    explicit FakeAdjust(AdapterLog& log) : m_log(log) {}
    void Initialize(TModules::Analytics::InstallParameters& installParameters) override {
        m_log.calls.push_back("adjust:Initialize");
        m_log.installParameters = &installParameters;
        // Gives up the attribution wait from inside initialization, so the module finds sending
        // already allowed when this call returns.
        if (m_log.releaseOnInitialize) installParameters.Timeout();
    }
    void TrackEvent(std::string_view name, engine::ValueDictionary* data) override {
        m_log.adjust.push_back({std::string(name), data ? *data : engine::ValueDictionary(), std::nullopt,
                                std::string(sdk::OutboxEventIdScope::Current())});
    }

private:
    AdapterLog& m_log;
};

/// Trackers named in the settings, by their asset file names.
struct TrackerAsset {
    std::string file;  ///< "Game" gives Data/Analytics/Game.json
    std::string json;  ///< the asset's whole text
};

inline TrackerAsset ModuleTrackerAsset() { return {"Module", R"({"type":"AnalyticsModuleTracker","fields":{}})"}; }
// The tag serves as file name, tracker tag and JSON text, and is inserted without escaping, so it
// has to be plain. For ("late", 5) the result is Late's own file, late.json, holding tag "late",
// order 5 and both flags false.
inline TrackerAsset GameTrackerAsset(const std::string& tag, int order, bool addShared = false, bool throwOnExtra = false) {
    return {tag, R"({"type":"TestTracker","fields":{"tag":")" + tag + R"(","order":)" + std::to_string(order) +
                     R"(,"addShared":)" + (addShared ? "true" : "false") + R"(,"throwOnExtra":)" +
                     (throwOnExtra ? "true" : "false") + "}}"};
}

struct ModuleFixture : AnalyticsFixture {
    std::filesystem::path root;
    std::unique_ptr<engine::Resources> resources;
    AdapterLog adapters;
    // "late" (5) is listed ahead of "early" (-5), so the order in the settings differs from the
    // execution order and a test can tell which one was followed.
    std::vector<TrackerAsset> trackers{ModuleTrackerAsset(), GameTrackerAsset("late", 5), GameTrackerAsset("early", -5)};
    std::string extraSettings;  ///< more settings members, each followed by a comma
    bool answerIdentifier = true;
    bool trackingAllowed = true;
    engine::Task<> startUp;

    void SetUp() override {
        AnalyticsFixture::SetUp();
        TrackerCalls().clear();
        // Process id and test name make the folder unique among tests running in parallel;
        // anything left from an earlier run with the same name is removed.
        root = std::filesystem::temp_directory_path() /
               ("trayful-module-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
    }
    void TearDown() override {
        // The module goes first because it holds raw pointers to the resources and the store. The
        // folder is deleted after the resources that read from it, and the base fixture ends last.
        TModules::Analytics::AnalyticsModuleTestAccess::Reset();
        resources.reset();
        std::filesystem::remove_all(root);
        AnalyticsFixture::TearDown();
    }

    void WriteAssets() {
        std::filesystem::create_directories(root / "Resources" / "Analytics");
        std::filesystem::create_directories(root / "Data" / "Analytics");
        std::string list;
        for (const TrackerAsset& t : trackers) {
            // The temporary stream closes at the end of the statement, so the file is complete
            // before Resources reads it.
            std::ofstream(root / "Data" / "Analytics" / (t.file + ".json")) << t.json;
            list += (list.empty() ? "" : ",") + ("\"Data/Analytics/" + t.file + "\"");
        }
        // extraSettings lands directly before "trackers", which is why each of its members must
        // end with a comma. With two trackers the list reads
        // "Data/Analytics/Module","Data/Analytics/late".
        std::ofstream(root / "Resources" / "Analytics" / "Settings.json")
            << R"({"type":"AnalyticsModuleSettings","fields":{)" << extraSettings << R"("trackers":[)" << list << "]}}";
    }

    /// Begins a start-up; it runs up to its first wait.
    void BeginStart(std::optional<std::string> customUserId = std::nullopt) {
        WriteAssets();
        resources = std::make_unique<engine::Resources>(root);
        TModules::Analytics::AnalyticsModuleSettings::RegisterAssetTypes(*resources);
        resources->Register<TestTracker>("TestTracker");
        TModules::Analytics::AnalyticsModuleServices services;
        services.store = store.get();
        services.resources = resources.get();
        services.amplitude = std::make_unique<FakeAmplitude>(adapters);
        services.firebase = std::make_unique<FakeFirebase>(adapters);
        services.facebook = std::make_unique<FakeFacebook>(adapters);
        services.adjust = std::make_unique<FakeAdjust>(adapters);
        // Copied into the lambda, as is trackingAllowed below, so changing the fixture's flag
        // later has no effect until the next start.
        const bool answer = answerIdentifier;
        services.getAdvertisingIdentifier = [answer]() -> engine::Task<std::optional<std::string>> {
            // Nothing else can reach this source to complete it, so the identifier request never
            // finishes.
            if (!answer) co_await engine::TaskCompletionSource<bool>();
            co_return std::optional<std::string>("adid-1");
        };
        const bool allowed = trackingAllowed;
        services.isTrackingAllowed = [allowed] { return allowed; };
        TModules::Analytics::AnalyticsModule::Configure(std::move(services));
        startUp = TModules::Analytics::AnalyticsModule::Initialize(std::move(customUserId));
    }
    /// A start-up through to its session; sending is held back unless `release`.
    void Start(bool release = false) {
        // Must be set before BeginStart, because the Adjust fake reads it when the module
        // initializes it.
        adapters.releaseOnInitialize = release;
        BeginStart();
        eng.Step();
    }
    /// Sending allowed (the attribution wait given up), then one frame.
    void Release() {
        // Needs a start-up that has reached the Adjust adapter. The frame afterwards is what lets
        // code waiting on the install parameters resume.
        adapters.installParameters->Timeout();
        eng.Step();
    }
    /// The process ended without a word: a new run on the same store.
    void Restart() {
        TModules::Analytics::AnalyticsModuleTestAccess::Reset();
        resources.reset();
        // Assigned in place after the module is gone. The fakes of the next run refer to this same
        // object and start with an empty log.
        adapters = AdapterLog();
        TrackerCalls().clear();
    }

    TModules::Analytics::AnalyticsModule& module() { return *TModules::Analytics::AnalyticsModule::instance(); }
    // Valid between a start and the next Restart, since resources is null outside that span. The
    // tag doubles as the asset's file name.
    TestTracker& tracker(const std::string& tag) { return *resources->LoadPath<TestTracker>("Data/Analytics/" + tag); }
};

}  // namespace analyticstest
