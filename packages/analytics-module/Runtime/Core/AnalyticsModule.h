#pragma once
// The analytics module object: started once by the game with Initialize(), it orders the
// settings' trackers, hears every tracker's events and revenue, makes one adapter per outside
// service, and runs each event through the trackers before it sends it or keeps it in the
// persisted pending-event queue, which drains one event per frame once sending is allowed. It
// lives on a scene object of its own ("__AnalyticsModule__", kept across scene loads) that the
// engine calls every frame and on pause, resume and quit.
//
// Events pass only while a session opened in this run is open; until then they wait in memory and
// leave, in arrival order, ahead of the first event that finds a session open. Every event gets a
// pipeline id when it arrives; the service clients store an id once, so an event replayed from the
// queue after the process was killed between sending it and removing it is not stored twice.
// The clients write on threads of their own: an event sent straight out (and a revenue report) is
// in its client's file when the tracker's call returns; a queued event's row leaves the queue's
// file only after the clients have stored what they were handed; a pause and a quit return with
// everything handed over stored.
//
// Main thread only.
#include "engine/async/Task.h"
#include "engine/core/Component.h"
#include "engine/serial/ValueDictionary.h"
#include "packages/analytics-module/Runtime/Core/Adapters/IAdjustAdapter.h"
#include "packages/analytics-module/Runtime/Core/Adapters/IAmplitudeAdapter.h"
#include "packages/analytics-module/Runtime/Core/Adapters/IFacebookAdapter.h"
#include "packages/analytics-module/Runtime/Core/Adapters/IFirebaseAdapter.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/ETrackingEndpoint.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class KeyValueStore;
class Resources;
}  // namespace engine

namespace sdk::adjust {
class IAdjustClient;
}
namespace sdk::amplitude {
class IAmplitudeClient;
}
namespace sdk::facebook {
class IFacebookClient;
}
namespace sdk::firebase {
class IFirebaseClient;
}

namespace TModules::Analytics {

class AnalyticsModuleSettings;
class AnalyticsModuleTracker;
template <class T>
class AScriptableTracker;
class InstallParameters;
class TrackEventCacheDataQueue;
struct AdjustAttribution;

/// What the module runs on; every member may stay empty. Set with AnalyticsModule::Configure
/// before Initialize. Nothing here is owned except the adapters and the functions.
struct AnalyticsModuleServices {
    /// The store of the queue, the install parameters and every tracker's record. Empty: the
    /// engine's store (engine::PersistentStore()), else the trackers' store.
    engine::KeyValueStore* store = nullptr;
    /// The database "Analytics/Settings" loads from. Empty: the engine's Resources service.
    engine::Resources* resources = nullptr;
    /// Settings to use instead of loading them (tools, tests). Must outlive the module.
    AnalyticsModuleSettings* settings = nullptr;
    /// Clients the enabled adapters drive instead of the shared ones.
    sdk::amplitude::IAmplitudeClient* amplitudeClient = nullptr;
    sdk::firebase::IFirebaseClient* firebaseClient = nullptr;
    sdk::facebook::IFacebookClient* facebookClient = nullptr;
    sdk::adjust::IAdjustClient* adjustClient = nullptr;
    /// Adapters to use instead of the ones the settings choose.
    std::unique_ptr<IAmplitudeAdapter> amplitude;
    std::unique_ptr<IFirebaseAdapter> firebase;
    std::unique_ptr<IFacebookAdapter> facebook;
    std::unique_ptr<IAdjustAdapter> adjust;
    /// The advertising identifier and the tracking permission. Empty: the user-consent module's
    /// provider (UserConsentModule::advertisingIdentifier()).
    std::function<engine::Task<std::optional<std::string>>()> getAdvertisingIdentifier;
    std::function<bool()> isTrackingAllowed;
};

class AnalyticsModule : public engine::Component {
    ENGINE_COMPONENT(AnalyticsModule)

public:
    /// Stands for a missing value in persisted string lists and converted parameters.
    static constexpr std::string_view STRING_NULL_VALUE = "__ANALYTICS_MODULE_NULL_VALUE";
    static constexpr std::string_view GAME_OBJECT_NAME = "__AnalyticsModule__";

    /// One event that arrived while no session of this run was open (memory only).
    struct EventCache {
        std::string eventName;
        std::optional<engine::ValueDictionary> eventData;  ///< a copy; none when the event had none
        ETrackingEndpoint endPoint = ETrackingEndpoint::AMPLITUDE;
        std::string eventId;
    };

    AnalyticsModule();
    ~AnalyticsModule() override;
    /// Components are cloned with their objects; the module's object is never cloned.
    AnalyticsModule(const AnalyticsModule& other);

    /// Sets what the next Initialize runs on (see AnalyticsModuleServices).
    static void Configure(AnalyticsModuleServices services);
    /// Starts the module once; the task always ends normally: a failure is logged as an exception
    /// ("Initialization Canceled!" for a cancellation) and leaves no module behind. A call while
    /// the module is initialized or still starting is refused with an error. `customUserId` goes
    /// to the product-analytics adapter only.
    static engine::Task<> Initialize(std::optional<std::string> customUserId = std::nullopt);
    /// True from the end of the session's start on (step 15 of the start-up).
    static bool isInitialized() { return s_isInitialized; }
    /// True while a start-up runs.
    static bool isStarting() { return s_isStarting; }
    /// The settings the start-up loaded; nullptr before. Owned by the resource database.
    static const AnalyticsModuleSettings* settings() { return m_settings; }
    /// The module object; nullptr before Initialize or after a failed start-up.
    static AnalyticsModule* instance() { return m_instance.Get(); }

    /// Every tracker's user data, then the install parameters, in one dictionary that is refilled
    /// by every call (copy it to keep it). Empty, with an error, before initialization.
    static const engine::ValueDictionary& GetAllUserData();
    /// One entry of GetAllUserData(); nothing (logged) for a key no record adds.
    static std::optional<engine::Value> GetUserData(std::string_view key);
    /// "key: value\n" per entry, in order (nothing after ": " for an absent value).
    static std::string LogDictionary(const engine::ValueDictionary& dict);

    /// The engine calls these; a game component may forward its own notifications too (a repeated
    /// state is ignored).
    void Update() override;
    void LateUpdate() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;

    /// Records an attribution reported by the attribution adapter (main thread).
    void OnAdjustAttributionChanged(const AdjustAttribution& attribution);

    /// Applies a changed advertising permission at once, for everything sent from now on: the
    /// ads client's advertiser-id collection flag, the advertising identifier among the user
    /// properties (`identifier`; the invalid identifier when tracking is not allowed) and the
    /// product-analytics tracking options (which its client applies when it starts).
    void SetAdvertisingTracking(bool allowed, const std::string& identifier);

    /// The session as the module's tracker keeps it.
    struct SessionFacts {
        int sessionCount = 0;        ///< sessions opened on this installation, the open one included
        bool open = false;           ///< a session of this run is open
        double sessionSeconds = 0;   ///< since the open session began (0 when none is open)
    };
    SessionFacts session();
    /// Whether events leave now rather than wait in the queue: the install parameters may be sent
    /// and nothing older waits.
    bool canSendEvents() const;

    /// The pending-event queue (for tools and tests); null before start-up loaded it.
    const TrackEventCacheDataQueue* pendingEvents() const { return m_eventsToTrack.get(); }
    TrackEventCacheDataQueue* pendingEvents() { return m_eventsToTrack.get(); }
    /// Events held until a session of this run opens, oldest first.
    const std::vector<EventCache>& eventsBeforeSession() const { return m_eventsBeforeSession; }
    /// The per-frame steps run (from the end of start-up on).
    bool perFrameEnabled() const { return m_perFrameEnabled; }

private:
    friend struct AnalyticsModuleTestAccess;

    static engine::Task<> InternalInitialize(std::optional<std::string> customUserId);
    engine::Task<> InstanceInitialize(std::optional<std::string> customUserId);
    engine::Task<std::optional<std::string>> AwaitAdvertisingIdentifier(double timeoutSeconds);
    void GetTrackers();
    void CreateAdapters(const std::optional<std::string>& customUserId);
    void Subscribe();
    void Unsubscribe();
    /// Undoes a start-up that failed before the module was initialized.
    void Dismantle();

    void OnEvenTracked(std::string_view eventName, const engine::ValueDictionary* eventData, ETrackingEndpoint endPoint);
    void TrackEvent(std::string_view eventName, const engine::ValueDictionary* eventData, ETrackingEndpoint endPoint,
                    const std::string& eventId);
    void InternalTrackEvent(std::string_view eventName, engine::ValueDictionary& userDataDict, engine::ValueDictionary& eventData,
                            ETrackingEndpoint endPoint, std::string_view eventId);
    void TrackRevenue(std::string_view itemId, int quantity, float priceInUSD);
    void FlushPendingEvent();
    /// Waits until every client has what it was handed in its file; false when one has not.
    bool FlushClients();
    /// The same for the client of one endpoint.
    bool FlushClient(ETrackingEndpoint endPoint);

    static inline engine::Ref<AnalyticsModule> m_instance;
    static inline bool s_isInitialized = false;
    static inline bool s_isStarting = false;
    static inline const AnalyticsModuleSettings* m_settings = nullptr;
    static inline engine::ValueDictionary m_allUserData;
    static inline std::string m_stringBuilder;

    std::vector<EventCache> m_eventsBeforeSession;
    std::unique_ptr<TrackEventCacheDataQueue> m_eventsToTrack;
    engine::ValueDictionary m_eventDataDict;
    engine::ValueDictionary m_userDataDict;
    std::unique_ptr<IAmplitudeAdapter> m_amplitude;
    std::unique_ptr<IFirebaseAdapter> m_firebase;
    std::unique_ptr<IFacebookAdapter> m_facebook;
    std::unique_ptr<IAdjustAdapter> m_adjust;
    std::shared_ptr<InstallParameters> m_installParameters;
    AnalyticsModuleTracker* m_analyticsTracker = nullptr;
    std::vector<AScriptableTracker<void>*> m_trackers;
    bool m_isApplicationPaused = false;

    AnalyticsModuleServices m_services;
    engine::KeyValueStore* m_store = nullptr;
    bool m_setTrackerStore = false;  // the trackers' store is this module's, set by its start-up
    bool m_perFrameEnabled = false;
    // How the pause in progress was classed, kept until the resume that ends it.
    bool m_pauseIsControlled = false;
    bool m_quitHandled = false;
    uint64_t m_eventListener = 0;
    uint64_t m_revenueListener = 0;
    // Removals the clients could not confirm when the queue last ran empty.
    size_t m_removalsKept = 0;
    std::string m_drainName;
    std::string m_drainId;
    bool m_isTheInstance = false;
    // False once the object is gone; the start-up checks it after each wait.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace TModules::Analytics
