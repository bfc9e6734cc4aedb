/*
 * Runs the analytics pipeline from start-up to quit. Initialize creates the module's object, which
 * loads settings, queue and install parameters, subscribes to the trackers, builds one adapter per
 * service and opens the session. A tracked event is held until a session is open, then filled out
 * by the trackers, and either sent at once or queued until the install parameters may be sent;
 * LateUpdate drains the queue one event per frame. The dictionaries for event and user data are
 * members reused by both paths, so their content lasts for one event. Pause, quit and destruction
 * flush the clients or the queue.
 */
#include "packages/analytics-module/Runtime/Core/AnalyticsModule.h"

#include "engine/app/Engine.h"
#include "engine/app/StoreService.h"
#include "engine/async/Awaitables.h"
#include "engine/async/TaskCompletionSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/log/Log.h"
#include "engine/resources/Resources.h"
#include "engine/storage/KeyValueStore.h"
#include "packages/analytics-debug/AnalyticsDebug.h"
#include "packages/analytics-module/Runtime/Core/Adapters/AdjustAdapterDisabled.h"
#include "packages/analytics-module/Runtime/Core/Adapters/AdjustAdapterEnabled.h"
#include "packages/analytics-module/Runtime/Core/Adapters/AmplitudeAdapterDisabled.h"
#include "packages/analytics-module/Runtime/Core/Adapters/AmplitudeAdapterEnabled.h"
#include "packages/analytics-module/Runtime/Core/Adapters/FacebookAdapterDisabled.h"
#include "packages/analytics-module/Runtime/Core/Adapters/FacebookAdapterEnabled.h"
#include "packages/analytics-module/Runtime/Core/Adapters/FirebaseAdapterDisabled.h"
#include "packages/analytics-module/Runtime/Core/Adapters/FirebaseAdapterEnabled.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsInspector.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsModuleSettings.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/AnalyticsModuleTracker.h"
#include "packages/analytics-module/Runtime/Core/InstallParameters.h"
#include "packages/analytics-module/Runtime/Core/TaskCompletionSource.h"
#include "packages/analytics-module/Runtime/Core/TrackEventCacheDataQueue.h"
#include "packages/analytics-module/Runtime/Core/UserData/AnalyticsUserData.h"
#include "packages/analytics-module/Runtime/Core/UserData/TickStamp.h"
#include "packages/analytics-module/Runtime/Core/UserData/UserDataLoader.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/UtcNowProvider.h"
#include "packages/user-consent-module/Runtime/Scripts/AdvertisingIdentifier/AAdvertisingIdentifier.h"
#include "packages/user-consent-module/Runtime/Scripts/UserConsentModule.h"
#include "sdk/outbox/Outbox.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace TModules::Analytics {

namespace {

using Tracker = AScriptableTracker<>;

// Holds what Configure was given until the next module starts. InstanceInitialize moves it out and
// resets it, so a later module does not inherit the same services.
AnalyticsModuleServices& PendingServices() {
    static AnalyticsModuleServices services;
    return services;
}

constexpr double kDefaultAdvertisingIdentifierWait = 5.0;

// Keeps one failing tracker from stopping the loop that calls it. Only std::exception is caught;
// anything else thrown still leaves through the caller.
template <class F>
void Guarded(F&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        ANALYTICS_DEBUG_LOG_EXCEPTION(e);
    }
}

// The shared state of one wait for the advertising identifier: the first of the answer and the
// time-out completes it.
struct IdentifierWait {
    engine::TaskCompletionSource<std::optional<std::string>> answer;
    bool timedOut = false;
};

// Passes the answer, or the failure, of the request on to the shared wait. The Try calls do
// nothing once the time-out has completed it, so a late identifier is dropped. The parameters are
// taken by value because the coroutine runs detached.
engine::Task<> ForwardIdentifier(engine::Task<std::optional<std::string>> request, std::shared_ptr<IdentifierWait> wait) {
    try {
        std::optional<std::string> identifier = co_await request;
        wait->answer.TrySetResult(std::move(identifier));
    } catch (...) {
        wait->answer.TrySetException(std::current_exception());
    }
}

// Completes the wait with no identifier when the time is up; if the request answered first, the
// Try call changes nothing.
engine::Task<> IdentifierTimeout(double milliseconds, std::shared_ptr<IdentifierWait> wait) {
    co_await engine::Delay(milliseconds);
    if (wait->answer.TrySetResult(std::nullopt)) wait->timedOut = true;
}

}  // namespace

AnalyticsModule::AnalyticsModule() {
    m_eventDataDict.Reserve(1);
    m_userDataDict.Reserve(1);
}

// Only the Component base is copied. The adapters, queue and listeners of `other` stay with it,
// since each belongs to one module.
AnalyticsModule::AnalyticsModule(const AnalyticsModule& other) : engine::Component(other) {
    m_eventDataDict.Reserve(1);
    m_userDataDict.Reserve(1);
}

AnalyticsModule::~AnalyticsModule() {
    // The queue is flushed while the adapters still exist, because its check before removals calls
    // FlushClients on them.
    if (m_eventsToTrack) m_eventsToTrack->Flush();
    Unsubscribe();
    *m_alive = false;
    // The attribution adapter keeps a reference to the install parameters: it goes first.
    m_adjust.reset();
    m_amplitude.reset();
    m_firebase.reset();
    m_facebook.reset();
    // A dismantled module has given up this mark, so its later destruction does not reset the
    // static state of a newer instance.
    if (m_isTheInstance) {
        s_isInitialized = false;
        m_instance = nullptr;
    }
    // The store may go with this module's engine: the trackers must not keep reading it.
    if (m_setTrackerStore && Tracker::keyValueStore() == m_store) Tracker::SetKeyValueStore(nullptr);
}

// Takes effect at the next start: a module that is already running took its services when it
// began.
void AnalyticsModule::Configure(AnalyticsModuleServices services) { PendingServices() = std::move(services); }

// Ends every failure here as a log line, so awaiting this task does not tell the caller whether
// the start succeeded.
engine::Task<> AnalyticsModule::Initialize(std::optional<std::string> customUserId) {
    try {
        co_await InternalInitialize(std::move(customUserId));
    } catch (const TaskCanceledException&) {
        ANALYTICS_DEBUG_LOG_WARNING("Initialization Canceled!");
    } catch (const std::exception& e) {
        ANALYTICS_DEBUG_LOG_EXCEPTION(e);
    } catch (...) {
        ANALYTICS_DEBUG_LOG_ERROR("Initialization failed for a reason that is not an exception");
    }
}

// Refuses a second start both after the session is open and while the first start is still
// waiting; otherwise two modules would listen to the same trackers and send each event twice.
engine::Task<> AnalyticsModule::InternalInitialize(std::optional<std::string> customUserId) {
    if (s_isInitialized) {
        ANALYTICS_DEBUG_LOG_ERROR("Analytics Module was already initialized!");
        co_return;
    }
    if (s_isStarting) {
        ANALYTICS_DEBUG_LOG_ERROR("Analytics Module is still initializing: the second Initialize was refused!");
        co_return;
    }
    engine::Engine* eng = engine::Engine::TryCurrent();
    if (!eng) throw std::runtime_error("Analytics Module needs a running engine to start");

    s_isStarting = true;
    // Clears the starting flag on every way out, thrown exceptions included, so that a failed
    // start can be tried again.
    struct StartingMark {
        ~StartingMark() { s_isStarting = false; }
    } startingMark;

    engine::Scene* scene = eng->scenes().active();
    engine::Scene& home = scene ? *scene : eng->scenes().persistent();
    engine::GameObject* object = home.CreateGameObject(std::string(GAME_OBJECT_NAME));
    AnalyticsModule* module = object->AddComponent<AnalyticsModule>();
    module->m_isTheInstance = true;
    m_instance = module;
    // The module may be destroyed while the start is suspended. This copy of the shared flag
    // outlives it and is tested before the module is touched again.
    std::shared_ptr<bool> alive = module->m_alive;
    try {
        co_await module->InstanceInitialize(std::move(customUserId));
    } catch (...) {
        // A module that did not get as far as its session leaves nothing listening.
        if (*alive && !s_isInitialized) module->Dismantle();
        throw;
    }
}

// Undoes a start that failed. The listeners go first, so no event reaches a half-built module, and
// the instance is given up at once rather than when the object is destroyed.
void AnalyticsModule::Dismantle() {
    Unsubscribe();
    m_perFrameEnabled = false;
    m_isTheInstance = false;
    m_instance = nullptr;
    engine::Destroy(&gameObject());
}

engine::Task<> AnalyticsModule::InstanceInitialize(std::optional<std::string> customUserId) {
    // The coroutine keeps its own reference, because m_alive itself cannot be read once the module
    // is gone.
    std::shared_ptr<bool> alive = m_alive;
    // 1. Kept across scene loads.
    engine::DontDestroyOnLoad(&gameObject());
    // 2. No per-frame work until the install parameters may be sent.
    m_perFrameEnabled = false;
    m_services = std::move(PendingServices());
    PendingServices() = {};
    AnalyticsInspector::Clear();

    // 3. Settings (and the store everything below keeps its state in).
    m_store = m_services.store ? m_services.store : engine::PersistentStore();
    // The configured store comes first, then the engine's persistent store, then the one the
    // trackers already use; with none of them the start fails.
    if (!m_store) m_store = Tracker::keyValueStore();
    if (!m_store) throw std::runtime_error("Analytics Module needs a key-value store, and none is installed");
    // A store the trackers already have is left in place. One installed here is marked, so that
    // the destructor knows to take it away again.
    if (!Tracker::keyValueStore()) {
        Tracker::SetKeyValueStore(m_store);
        m_setTrackerStore = true;
    }
    if (m_services.settings) {
        m_settings = m_services.settings;
    } else {
        engine::Resources* resources = m_services.resources ? m_services.resources : engine().FindService<engine::Resources>();
        if (!resources) throw std::runtime_error("Analytics Module needs a resource database to load \"Analytics/Settings\"");
        m_settings = AnalyticsModuleSettings::Load(*resources);
    }
    if (!m_settings) throw std::runtime_error("Analytics Module settings \"Analytics/Settings\" are missing or unreadable");

    // 4. and 5.
    m_eventsToTrack = TrackEventCacheDataQueue::Load(m_store);
    // A queued event's row goes only once the clients have stored what they were handed.
    m_eventsToTrack->SetBeforeRemovals([this] { return FlushClients(); });
    m_installParameters = UserDataLoader::Load<InstallParameters>(*m_store, InstallParameters::PLAYER_PREFS_KEY);
    // 6.
    ANALYTICS_DEBUG_LOG("Pending events? " + std::to_string(m_eventsToTrack->Count()) +
                        "\nhave install parameters been received? " + AnalyticsDebug::ToText(m_installParameters->haveBeenReceived()));
    // 7. and 8.
    GetTrackers();
    // Listening starts before the adapters exist. That is sound because OnEvenTracked holds events
    // until a session is open, which happens only after the adapters are initialized.
    Subscribe();
    // 9.
    CreateAdapters(customUserId);

    // 10. to 12.
    double wait = m_settings->maxWaitForAdvertisingIdentifier;
    // Written as a negated test so that NaN, infinity, zero and negative settings all fall back to
    // the default: a setting of 0 gives 5.0 seconds, or 5000 ms for the delay.
    if (!(std::isfinite(wait) && wait > 0)) wait = kDefaultAdvertisingIdentifierWait;
    std::optional<std::string> identifier = co_await AwaitAdvertisingIdentifier(wait);
    // Destroyed during the wait: from here on each member access would touch freed memory.
    if (!*alive) co_return;
    const bool trackingAllowed = m_services.isTrackingAllowed
                                     ? m_services.isTrackingAllowed()
                                     : UserConsent::UserConsentModule::advertisingIdentifier().isTrackingAllowed();
    // The tracking permission and the identifier are set before the adapters start, so that no
    // client begins with a permission it has not been told.
    m_facebook->SetCollectAdvertiserID(trackingAllowed);
    m_amplitude->SetAdvertisingIdTracking(trackingAllowed);
    m_analyticsTracker->SetIDFA_GAID(identifier.value_or(std::string(UserConsent::AAdvertisingIdentifier::INVALID)));

    // 13.
    m_amplitude->Initialize();
    m_firebase->Initialize();
    m_facebook->Initialize();
    m_adjust->Initialize(*m_installParameters);
    // 14. and 15.
    m_analyticsTracker->StartSession();
    // Set once the session is open and before the trackers start, so a tracker can already ask for
    // GetAllUserData in its Initialize. From here on a failure no longer dismantles the module.
    s_isInitialized = true;
    // 16. One tracker that fails to start does not keep the others from starting.
    for (Tracker* tracker : m_trackers) Guarded([&] { tracker->Initialize(); });

    // 17.
    co_await m_installParameters->waitUntilCanBeSent();
    if (!*alive) co_return;
    // Until now tracked events were only queued; from the next frame on, play time is counted and
    // the queue is drained.
    m_perFrameEnabled = true;
}

engine::Task<std::optional<std::string>> AnalyticsModule::AwaitAdvertisingIdentifier(double timeoutSeconds) {
    engine::Task<std::optional<std::string>> request =
        m_services.getAdvertisingIdentifier ? m_services.getAdvertisingIdentifier()
                                            : UserConsent::UserConsentModule::advertisingIdentifier().GetAsync();
    // An identifier that is already known needs neither the shared wait nor a timer. A failed
    // request throws here, which ends the start.
    if (request.IsCompleted()) co_return request.Result();
    auto wait = std::make_shared<IdentifierWait>();
    engine::Detach(ForwardIdentifier(std::move(request), wait));
    engine::Detach(IdentifierTimeout(timeoutSeconds * 1000.0, wait));
    std::optional<std::string> identifier = co_await wait->answer;
    if (wait->timedOut)
        ANALYTICS_DEBUG_LOG_WARNING("No advertising identifier after " + AnalyticsDebug::ToText(timeoutSeconds) +
                                    " s: going on with the invalid identifier");
    co_return identifier;
}

// Collects the trackers that resolve and picks the first AnalyticsModuleTracker in the order of
// the settings, before sorting by execution order. Without one the start fails, since later steps
// use m_analyticsTracker without a null test.
void AnalyticsModule::GetTrackers() {
    ANALYTICS_DEBUG_LOG("Getting Trackers");
    m_trackers.clear();
    m_trackers.reserve(m_settings->trackers.size());
    m_analyticsTracker = nullptr;
    for (const auto& ref : m_settings->trackers) {
        // A reference that does not resolve is reported by the resource database.
        Tracker* tracker = ref.Get();
        if (!tracker) continue;
        m_trackers.push_back(tracker);
        if (!m_analyticsTracker) m_analyticsTracker = dynamic_cast<AnalyticsModuleTracker*>(tracker);
    }
    if (!m_analyticsTracker)
        throw std::runtime_error("Analytics Module settings list no AnalyticsModuleTracker among their trackers");
    Tracker::SortByExecutionOrder(m_trackers);
}

void AnalyticsModule::Subscribe() {
    m_eventListener = Tracker::AddEventTrackedListener(
        [this](std::string_view eventName, const engine::ValueDictionary* eventData, ETrackingEndpoint endPoint) {
            OnEvenTracked(eventName, eventData, endPoint);
        });
    m_revenueListener = Tracker::AddRevenueTrackedListener(
        [this](std::string_view itemId, int32_t quantity, float priceInUsd) { TrackRevenue(itemId, quantity, priceInUsd); });
}

// The handles are zeroed, so a second call does nothing: Dismantle calls this, and the destructor
// calls it again.
void AnalyticsModule::Unsubscribe() {
    if (m_eventListener) Tracker::RemoveEventTrackedListener(m_eventListener);
    if (m_revenueListener) Tracker::RemoveRevenueTrackedListener(m_revenueListener);
    m_eventListener = 0;
    m_revenueListener = 0;
}

// For each service an adapter handed in through Configure wins over the settings, and otherwise
// the settings choose the enabled or the disabled one, so no adapter is null afterwards.
// GetTrackers must have run, because the attribution adapter takes a reference to
// m_analyticsTracker.
void AnalyticsModule::CreateAdapters(const std::optional<std::string>& customUserId) {
    const AnalyticsModuleSettings& s = *m_settings;
    if (m_services.amplitude)
        m_amplitude = std::move(m_services.amplitude);
    else if (s.isAmplitudeEnabled())
        m_amplitude = std::make_unique<AmplitudeAdapterEnabled>(s, customUserId, m_services.amplitudeClient);
    else
        m_amplitude = std::make_unique<AmplitudeAdapterDisabled>();

    if (m_services.firebase)
        m_firebase = std::move(m_services.firebase);
    else if (s.isFirebaseEnabled())
        m_firebase = std::make_unique<FirebaseAdapterEnabled>(m_services.firebaseClient);
    else
        m_firebase = std::make_unique<FirebaseAdapterDisabled>();

    if (m_services.facebook)
        m_facebook = std::move(m_services.facebook);
    else if (s.isFacebookEnabled())
        m_facebook = std::make_unique<FacebookAdapterEnabled>(s, m_services.facebookClient);
    else
        m_facebook = std::make_unique<FacebookAdapterDisabled>();

    if (m_services.adjust)
        m_adjust = std::move(m_services.adjust);
    else if (s.isAdjustEnabled())
        m_adjust = std::make_unique<AdjustAdapterEnabled>(
            s, *m_analyticsTracker, [this](const AdjustAttribution& attribution) { OnAdjustAttributionChanged(attribution); },
            m_services.adjustClient);
    else
        m_adjust = std::make_unique<AdjustAdapterDisabled>();
}

void AnalyticsModule::OnEvenTracked(std::string_view eventName, const engine::ValueDictionary* eventData,
                                    ETrackingEndpoint endPoint) {
    // The id is made once, when the event is tracked, and stays with it while it is held, queued
    // and sent; that is what lets a replay be recognized.
    std::string eventId = sdk::Outbox::NewEventId();
    // The saved flag says nothing about this run: a run that was killed leaves it set.
    if (!m_analyticsTracker || !m_analyticsTracker->hasSessionOpenInThisRun()) {
        AnalyticsInspector::Note(eventId, eventName, endPoint, AnalyticsInspector::EventState::Held);
        // The event data is copied, because the caller's dictionary need not outlive this call.
        m_eventsBeforeSession.push_back(
            {std::string(eventName), eventData ? std::optional(*eventData) : std::nullopt, endPoint, std::move(eventId)});
        return;
    }
    // The held events arrived first and leave first.
    if (!m_eventsBeforeSession.empty()) {
        // The list is emptied before the loop, so an event raised by a tracker during the release
        // does not release the held events a second time.
        std::vector<EventCache> releasing;
        releasing.swap(m_eventsBeforeSession);
        for (const EventCache& cached : releasing)
            TrackEvent(cached.eventName, cached.eventData ? &*cached.eventData : nullptr, cached.endPoint, cached.eventId);
    }
    TrackEvent(eventName, eventData, endPoint, eventId);
}

void AnalyticsModule::TrackEvent(std::string_view eventName, const engine::ValueDictionary* eventData,
                                 ETrackingEndpoint endPoint, const std::string& eventId) {
    ANALYTICS_DEBUG_LOG_FORMAT("TrackEvent [{0}]: {1} :: Install Parameters: Have been received? {2} :: Can be sent? {3}",
                               ToString(endPoint), eventName, m_installParameters->haveBeenReceived(),
                               m_installParameters->canBeSent());
    m_eventDataDict.Clear();
    if (eventData)
        for (const auto& entry : *eventData) m_eventDataDict.Add(entry.key, entry.value);
    m_userDataDict.Clear();
    // A key a tracker adds twice is logged by the dictionary, which keeps the first value; a
    // tracker that fails is logged. Either way the event goes on: one tracker cannot silence all.
    for (Tracker* tracker : m_trackers) {
        Guarded([&] { tracker->OnBeforeTrackEvent(eventName); });
        Guarded([&] { tracker->PopulateExtraEventData(eventName, m_eventDataDict); });
        Guarded([&] { tracker->GetUserData().Populate(m_userDataDict); });
    }
    // Events behind a filled queue must join it even when sending is allowed, or they would
    // overtake older ones: with three events waiting, a new one becomes the fourth and leaves
    // last. The install parameters are not stored with it; InternalTrackEvent adds them when the
    // event is sent.
    if (!m_installParameters->canBeSent() || m_eventsToTrack->Count() > 0) {
        m_eventsToTrack->Enqueue(eventName, &m_eventDataDict, &m_userDataDict, endPoint, eventId);
        m_eventsToTrack->Save();
        AnalyticsInspector::Note(eventId, eventName, endPoint, AnalyticsInspector::EventState::Queued);
    } else {
        InternalTrackEvent(eventName, m_userDataDict, m_eventDataDict, endPoint, eventId);
        // Sent straight out, the event is acknowledged now: it is in the client's file before the
        // tracker's call returns. (A queued event's row keeps it until then.)
        FlushClient(endPoint);
    }
}

// Flush stands on the left of each &&, so every client is flushed even after an earlier one
// failed. A false result tells the queue that it may not remove its rows yet.
bool AnalyticsModule::FlushClients() {
    bool stored = true;
    if (m_amplitude) stored = m_amplitude->Flush() && stored;
    if (m_firebase) stored = m_firebase->Flush() && stored;
    if (m_adjust) stored = m_adjust->Flush() && stored;
    if (m_facebook) stored = m_facebook->Flush() && stored;
    return stored;
}

// Flushes only the client the event went to. A missing adapter or another endpoint has nothing to
// store and counts as stored.
bool AnalyticsModule::FlushClient(ETrackingEndpoint endPoint) {
    switch (endPoint) {
        case ETrackingEndpoint::AMPLITUDE:
            return !m_amplitude || m_amplitude->Flush();
        case ETrackingEndpoint::FIREBASE:
            return !m_firebase || m_firebase->Flush();
        case ETrackingEndpoint::ADJUST:
            return !m_adjust || m_adjust->Flush();
        default:
            return true;
    }
}

// Hands one event to the adapter of its endpoint. Only AMPLITUDE receives user data, and the
// install parameters are merged in at this point, so an event queued before they arrived still
// carries them.
void AnalyticsModule::InternalTrackEvent(std::string_view eventName, engine::ValueDictionary& userDataDict,
                                         engine::ValueDictionary& eventData, ETrackingEndpoint endPoint,
                                         std::string_view eventId) {
    ANALYTICS_DEBUG_LOG("InternalTrackEvent [" + ToString(endPoint) + "]: " + std::string(eventName) + "\nEventData:\n" +
                        LogDictionary(eventData));
    // The clients store this id once: an event replayed after a kill is not stored twice.
    const sdk::OutboxEventIdScope scope(eventId);
    // Noted before the hand-over: a refusal the adapter reports during the call then replaces this
    // state, and would otherwise be overwritten.
    if (endPoint == ETrackingEndpoint::AMPLITUDE || endPoint == ETrackingEndpoint::FIREBASE || endPoint == ETrackingEndpoint::ADJUST)
        AnalyticsInspector::Note(eventId, eventName, endPoint, AnalyticsInspector::EventState::Sent);
    switch (endPoint) {
        case ETrackingEndpoint::AMPLITUDE:
            m_installParameters->Populate(userDataDict);
            m_amplitude->TrackEvent(eventName, &eventData, &userDataDict);
            break;
        case ETrackingEndpoint::FIREBASE:
            m_firebase->TrackEvent(eventName, &eventData);
            break;
        case ETrackingEndpoint::ADJUST:
            m_adjust->TrackEvent(eventName, &eventData);
            break;
        default:
            break;
    }
}

// Revenue bypasses the queue and does not wait for the install parameters. It is flushed at once
// because no queued row backs it up.
void AnalyticsModule::TrackRevenue(std::string_view itemId, int quantity, float priceInUSD) {
    ANALYTICS_DEBUG_LOG_FORMAT("TrackRevenue [{0}]:\nQuantity: {1}\nPrice in USD: {2}", itemId, quantity, priceInUSD);
    if (!m_amplitude) return;
    m_amplitude->TrackRevenue(itemId, quantity, priceInUSD);
    m_amplitude->Flush();
}

// Builds one "key: value" line per entry in a reused buffer; a value of none leaves the text after
// the colon empty.
std::string AnalyticsModule::LogDictionary(const engine::ValueDictionary& dict) {
    m_stringBuilder.clear();
    for (const auto& entry : dict) {
        m_stringBuilder += entry.key;
        m_stringBuilder += ": ";
        if (!entry.value.IsNone()) m_stringBuilder += engine::ToText(entry.value);
        m_stringBuilder += '\n';
    }
    return m_stringBuilder;
}

void AnalyticsModule::Update() {
    if (!m_perFrameEnabled) return;
    m_analyticsTracker->UpdateTimeSpentInGame(static_cast<float>(engine().time().deltaTime));
}

void AnalyticsModule::LateUpdate() {
    if (!m_perFrameEnabled) return;
    FlushPendingEvent();
}

// Sends at most one queued event per call, so ten waiting events take ten frames and a long queue
// does not stall one frame. The queue's file is flushed only when more removals wait than the last
// flush left behind: if two stay unconfirmed, m_removalsKept is 2 and the next frame does not try
// again for the same two.
void AnalyticsModule::FlushPendingEvent() {
    // Caught up: the removals still waiting leave the queue's file in this frame, which drains
    // nothing. Those the clients could not confirm wait for the next drain, a pause or the quit.
    if (m_eventsToTrack->Count() == 0 && m_eventsToTrack->WaitingRemovals() > m_removalsKept) {
        m_eventsToTrack->Flush();
        m_removalsKept = m_eventsToTrack->WaitingRemovals();
    }
    if (m_eventsToTrack->Count() == 0 || !m_installParameters->canBeSent()) return;
    const TrackEventCacheData& record = m_eventsToTrack->Dequeue();
    ANALYTICS_DEBUG_LOG("Track Pending Event: " + record.eventName + " :: Remaining: " + std::to_string(m_eventsToTrack->Count()));
    record.GetUserData(m_userDataDict);
    record.GetEventData(m_eventDataDict);
    // Copied: an adapter that raises an event of its own would refill the record.
    m_drainName = record.eventName;
    m_drainId = record.eventId;
    InternalTrackEvent(m_drainName, m_userDataDict, m_eventDataDict, record.endPoint, m_drainId);
    // Saved after the hand-over, so a kill in between replays the event under its old id, which
    // the client stores once, instead of losing it.
    m_eventsToTrack->Save();
}

void AnalyticsModule::OnApplicationPause(bool paused) {
    // A repeated call with the same state is ignored, so a session is not paused or resumed twice
    // in a row.
    if (!s_isInitialized || paused == m_isApplicationPaused) return;
    m_isApplicationPaused = paused;
    // A pause is classed when it begins, and its resume follows that class: a tracker may drop its
    // token before the resume arrives.
    if (paused) {
        m_pauseIsControlled = false;
        // One tracker with an active token is enough to make the pause controlled, and a
        // controlled pause neither pauses the session nor uploads.
        for (Tracker* tracker : m_trackers) m_pauseIsControlled = m_pauseIsControlled || tracker->interruptionToken.isActive;
    }
    const bool isControlledInterruption = m_pauseIsControlled;
    ANALYTICS_DEBUG_LOG_FORMAT("{0}({1}): {2} = {3}", "OnApplicationPause", paused, "isControlledInterruption",
                               isControlledInterruption);
    // On resume the session comes back before the trackers are told; on pause the trackers are
    // told first, so what they raise is tracked before the session pauses.
    if (!isControlledInterruption && !paused) m_analyticsTracker->ResumeSession();
    for (Tracker* tracker : m_trackers) Guarded([&] { tracker->OnApplicationPause(paused); });
    if (!isControlledInterruption && paused) {
        m_analyticsTracker->PauseSession();
        m_amplitude->UploadEvents();
    }
    // A paused application may never come back: what the clients were handed is in their files
    // before this returns, and what was handed on leaves the queue's file.
    if (paused) {
        FlushClients();
        if (m_eventsToTrack) m_eventsToTrack->Flush();
    }
    if (!paused) m_pauseIsControlled = false;
}

void AnalyticsModule::OnApplicationQuit() {
    // The quit is handled once, and not at all when no session was opened by the start.
    if (!s_isInitialized || m_quitHandled) return;
    m_quitHandled = true;
    // Quitting from a pause: a pause longer than the limit ended the session when it began.
    if (m_isApplicationPaused && !m_pauseIsControlled) m_analyticsTracker->EndPreviousSessionIfAppropriate(false);
    m_analyticsTracker->OnApplicationQuit();
    // The upload request returns at once; the flushes after it are what block until the events are
    // stored. The clients go before the queue, whose rows depend on them.
    m_amplitude->UploadEvents();
    FlushClients();
    if (m_eventsToTrack) m_eventsToTrack->Flush();
}

// Called by the attribution adapter. The tracker hears of the arrival first, and only then do the
// install parameters take the new values.
void AnalyticsModule::OnAdjustAttributionChanged(const AdjustAttribution& attribution) {
    m_analyticsTracker->OnInstallParametersReceived();
    m_installParameters->UpdateWithAdjustAttribution(attribution);
}

// Applies a changed consent while the module runs. Before the adapters exist it does nothing, as
// the start reads the permission itself. When tracking is not allowed the given identifier is
// ignored and the invalid one stored, and the user data is saved at once.
void AnalyticsModule::SetAdvertisingTracking(bool allowed, const std::string& identifier) {
    if (!m_facebook || !m_amplitude || !m_analyticsTracker) return;
    ANALYTICS_DEBUG_LOG("Advertising tracking allowed? " + AnalyticsDebug::ToText(allowed));
    m_facebook->SetCollectAdvertiserID(allowed);
    m_amplitude->SetAdvertisingIdTracking(allowed);
    m_analyticsTracker->SetIDFA_GAID(allowed ? identifier : std::string(UserConsent::AAdvertisingIdentifier::INVALID));
    m_analyticsTracker->GetUserData().Save();
}

AnalyticsModule::SessionFacts AnalyticsModule::session() {
    SessionFacts facts;
    if (!m_analyticsTracker) return facts;
    auto* record = dynamic_cast<AnalyticsUserData*>(&m_analyticsTracker->GetUserData());
    if (!record) return facts;
    facts.sessionCount = record->sessionCount;
    facts.open = m_analyticsTracker->hasSessionOpenInThisRun();
    if (facts.open) {
        const auto span = TickStamp::Between(record->lastSessionDateTime, UtcNowProvider::instance().time());
        // Clamped because the clock can be set back: a session start ten seconds ahead of the
        // present time gives 0, not -10.
        facts.sessionSeconds = std::max(0.0, std::chrono::duration<double>(span).count());
    }
    return facts;
}

// True exactly when TrackEvent would send an event directly instead of queueing it; false until
// the queue and the install parameters are loaded.
bool AnalyticsModule::canSendEvents() const {
    return m_installParameters && m_eventsToTrack && m_installParameters->canBeSent() && m_eventsToTrack->Count() == 0;
}

// Returns one shared dictionary that the next call clears and refills, so callers must copy what
// they want to keep. Before the start has finished opening the session it is empty and an error is
// logged.
const engine::ValueDictionary& AnalyticsModule::GetAllUserData() {
    m_allUserData.Clear();
    AnalyticsModule* module = m_instance.Get();
    if (!s_isInitialized || !module) {
        engine::Log::Error("Analytics Module needs to be initialized!");
        return m_allUserData;
    }
    for (Tracker* tracker : module->m_trackers) Guarded([&] { tracker->GetUserData().Populate(m_allUserData); });
    module->m_installParameters->Populate(m_allUserData);
    return m_allUserData;
}

std::optional<engine::Value> AnalyticsModule::GetUserData(std::string_view key) {
    const engine::ValueDictionary& all = GetAllUserData();
    // Returned as a copy, because the shared dictionary is refilled by the next request.
    if (const engine::Value* value = all.TryGet(key)) return *value;
    ANALYTICS_DEBUG_LOG("Not found value for key: " + std::string(key));
    return std::nullopt;
}

}  // namespace TModules::Analytics
