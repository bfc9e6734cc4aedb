/*
 * Connects the module to the Adjust client: attributions flow in, events flow out. Initialize
 * configures the client and starts two main-thread tasks before the client itself. One task passes
 * records from HandOver to the listener one at a time; the other ends the wait for install
 * parameters unless a record is pending. The tasks and the client's delegate share HandOver, so it
 * can outlive the adapter, and its stopped flag tells the tasks to quit. TrackEvent applies the
 * progression rule, moves purchase keys into the event's revenue, sends it and then records the
 * name.
 */
#include "packages/analytics-module/Runtime/Core/Adapters/AdjustAdapterEnabled.h"

#include "packages/analytics-module/Runtime/Core/AnalyticsInspector.h"

#include "engine/app/Engine.h"
#include "engine/async/TaskCompletionSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/storage/KeyValueStore.h"
#include "packages/analytics-debug/AnalyticsDebug.h"
#include "packages/analytics-module/Runtime/Core/Adapters/InvariantNumber.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsModuleSettings.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/AnalyticsModuleTracker.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/EProgressionEvent.h"
#include "packages/analytics-module/Runtime/Core/InstallParameters.h"
#include "packages/analytics-module/Runtime/Core/UserData/JsonListUtility.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>

namespace TModules::Analytics {

// What the client's thread and the main thread share. The client's thread only ever completes the
// current completion or queues behind it, under `mutex`; everything else is main-thread state.
struct AdjustAdapterEnabled::HandOver {
    std::mutex mutex;
    engine::TaskCompletionSource<sdk::adjust::AdjustAttribution> current;
    bool created = false;
    std::deque<sdk::adjust::AdjustAttribution> queued;

    // Kept here rather than in the adapter, so the hand-over task needs no pointer to the adapter.
    AttributionListener listener;
    bool handingOver = false;
    // Checked by the tasks after each suspension; once true, they call neither the listener nor
    // the InstallParameters.
    bool stopped = false;

    // AttributionChangedDelegate: any thread.
    void Receive(const sdk::adjust::AdjustAttribution& attribution) {
        std::lock_guard lock(mutex);
        // While A is being handed over, current stays completed, so TrySetResult fails for B and C
        // and both queue. The next Renew completes with B, and a D arriving then queues behind C,
        // which keeps arrival order. Records that come before the first Renew queue too.
        if (created && current.TrySetResult(attribution)) return;
        queued.push_back(attribution);
    }
    // Main thread: a fresh completion, completed at once with the oldest queued record if any.
    engine::TaskCompletionSource<sdk::adjust::AdjustAttribution> Renew() {
        std::lock_guard lock(mutex);
        current = {};
        created = true;
        // Done under the same lock as the renewal, so a newer record cannot take the fresh
        // completion ahead of a queued one.
        if (!queued.empty()) {
            current.TrySetResult(queued.front());
            queued.pop_front();
        }
        return current;
    }
    // Main thread: a record is waiting or being handed over.
    bool Busy() {
        std::lock_guard lock(mutex);
        // A completed current counts as well: the record may be set while the task has yet to
        // resume and mark handingOver.
        return handingOver || !queued.empty() || (created && current.IsCompleted());
    }
};

namespace {

AdjustAttribution ToModule(const sdk::adjust::AdjustAttribution& a) {
    // Filled by position, so this order has to follow that of the module's AdjustAttribution.
    return {a.adid, a.network, a.adgroup, a.campaign, a.creative, a.clickLabel, a.trackerName, a.trackerToken, a.costType,
            a.costAmount, a.costCurrency};
}

sdk::adjust::AdjustEnvironment ToClient(AdjustEnvironment environment) {
    // Anything other than Production goes to the sandbox.
    return environment == AdjustEnvironment::Production ? sdk::adjust::AdjustEnvironment::Production
                                                        : sdk::adjust::AdjustEnvironment::Sandbox;
}

// Seconds of a setting as whole milliseconds, fraction dropped; nothing below zero.
double Milliseconds(double seconds) { return seconds > 0 ? std::floor(seconds * 1000.0) : 0.0; }

}  // namespace

AdjustAdapterEnabled::AdjustAdapterEnabled(const AnalyticsModuleSettings& settings, AnalyticsModuleTracker& analyticsTracker,
                                           AttributionListener onAttributionChanged, sdk::adjust::IAdjustClient* client)
    : m_settings(&settings),
      m_analyticsTracker(&analyticsTracker),
      m_client(client ? client : &sdk::adjust::AdjustClient::Instance()),
      m_handOver(std::make_shared<HandOver>()) {
    m_handOver->listener = std::move(onAttributionChanged);
    // Read at construction, so the progression rule already knows earlier runs when the first
    // event is tracked.
    ReadProgressionEvents();
}

AdjustAdapterEnabled::~AdjustAdapterEnabled() { m_handOver->stopped = true; }

void AdjustAdapterEnabled::ReadProgressionEvents() {
    engine::KeyValueStore* store = AScriptableTracker<>::keyValueStore();
    // Without a store the list starts empty and TrackProgressionEvent keeps it in memory only.
    if (!store) return;
    const std::string key(PROGRESSION_EVENTS_TRACKED_KEY);
    const std::string json = store->GetString(key, "{}");
    std::string error;
    if (auto list = JsonListUtility::FromJson<std::string>(json, &error)) {
        m_progressionEventsTracked = std::move(*list);
        return;
    }
    // Kept aside rather than overwritten by the next progression event, so it can still be read by hand.
    std::string aside = key + ".unreadable";
    // Finds a free key so that an earlier copy is not overwritten: with ".unreadable" and
    // ".unreadable-2" taken, the text goes to ".unreadable-3".
    for (int n = 2; store->HasKey(aside); ++n) aside = key + ".unreadable-" + std::to_string(n);
    // The copy is written before the original key is deleted, so the text is under at least one
    // key throughout.
    store->SetString(aside, json);
    store->DeleteKey(key);
    store->Save();
    ANALYTICS_DEBUG_LOG_ERROR_FORMAT("The progression events stored under {0} cannot be read ({1}); kept them under {2} "
                                     "and started an empty list",
                                     key, error, aside);
}

void AdjustAdapterEnabled::Initialize(InstallParameters& installParameters) {
    ANALYTICS_DEBUG_LOG("Initialize Adjust");

    // The game leaves its first scene right after consent; the callback object must outlive that.
    const std::string objectName = "Adjust";
    if (engine::Engine* engine = engine::Engine::TryCurrent()) {
        engine::Scene* scene = engine->scenes().active();
        // With no active scene the object is created in the persistent one.
        engine::GameObject* adjustObject = (scene ? *scene : engine->scenes().persistent()).CreateGameObject(objectName);
        adjustObject->AddComponent<sdk::adjust::AdjustCallbackTarget>();
        engine::DontDestroyOnLoad(adjustObject);
    }

    sdk::adjust::AdjustConfig config(m_settings->adjustAppToken().value_or(""), ToClient(m_settings->adjustEnvironment), true);
    // A plain cast, so the numbers in the settings have to match those of AdjustLogLevel.
    config.setLogLevel(static_cast<sdk::adjust::AdjustLogLevel>(m_settings->adjustLogLevel));
    config.setSendInBackground(true);
    config.setEventBufferingEnabled(true);
    config.setUrlStrategy("india");
    config.setNeedsCost(true);
    // The delegate holds HandOver and not the adapter, since the client may still call it after
    // the adapter is gone.
    std::shared_ptr<HandOver> handOver = m_handOver;
    config.setAttributionChangedDelegate([handOver](const sdk::adjust::AdjustAttribution& a) { handOver->Receive(a); },
                                         objectName);

    // maxWaitForInstallParameters counts whole seconds only: 2.9 waits 2000 ms.
    const double wait = std::max(0.0, std::trunc(static_cast<double>(m_settings->maxWaitForInstallParameters))) * 1000.0;
    m_timeout = CheckForAttributionTimeout(m_handOver, &installParameters, wait);
    m_synchronize =
        SynchronizeAttributionChangedWithMainThread(m_handOver, Milliseconds(m_settings->simulateDelayForInstallParameters));
    m_client->Start(config);
}

// Waits once and then calls Timeout unless a record is queued, completed or being handed over. The
// pointer is used only after the wait and the stopped check, so the InstallParameters must live
// until then or the adapter must go first.
engine::Task<> AdjustAdapterEnabled::CheckForAttributionTimeout(std::shared_ptr<HandOver> handOver,
                                                                InstallParameters* installParameters, double waitMilliseconds) {
    co_await engine::Delay(waitMilliseconds);
    if (handOver->stopped) co_return;
    if (!handOver->Busy()) installParameters->Timeout();
}

// Endless loop with one record per pass: renew the completion, await it, wait the simulated delay,
// call the listener. It works on HandOver alone, never on the adapter, and ends only at a stopped
// check.
engine::Task<> AdjustAdapterEnabled::SynchronizeAttributionChangedWithMainThread(std::shared_ptr<HandOver> handOver,
                                                                                 double delayMilliseconds) {
    while (true) {
        engine::TaskCompletionSource<sdk::adjust::AdjustAttribution> completion = handOver->Renew();
        sdk::adjust::AdjustAttribution record = co_await completion;
        if (handOver->stopped) co_return;
        {
            // The inner block releases the mutex before the delay; held across it, the lock would
            // block the client's thread in Receive.
            std::lock_guard lock(handOver->mutex);
            handOver->handingOver = true;
        }
        co_await engine::Delay(delayMilliseconds);
        if (handOver->stopped) co_return;
        try {
            if (handOver->listener) handOver->listener(ToModule(record));
        } catch (const std::exception& e) {
            // A failing listener must not end the hand-over of later attributions.
            ANALYTICS_DEBUG_LOG_EXCEPTION(e);
        }
        // Released at the end of this pass, before Renew locks the same non-recursive mutex. There
        // is no suspension in between, so the time-out task cannot run there.
        std::lock_guard lock(handOver->mutex);
        handOver->handingOver = false;
    }
}

bool AdjustAdapterEnabled::IsProgressionEvent(std::string_view eventName) {
    return ParseProgressionEvent(eventName).has_value();
}

// Events that are not progression events pass without a look at the install date or the list.
bool AdjustAdapterEnabled::CanTrackEvent(std::string_view eventName) {
    return !IsProgressionEvent(eventName) || CanTrackProgressionEvent(eventName);
}

bool AdjustAdapterEnabled::CanTrackProgressionEvent(std::string_view eventName) {
    // Days 0 to 3 after the install pass and day 4 is refused, even for a name that was never
    // sent.
    return m_analyticsTracker->daysAfterInstall() <= 3 &&
           std::find(m_progressionEventsTracked.begin(), m_progressionEventsTracked.end(), eventName) ==
               m_progressionEventsTracked.end();
}

void AdjustAdapterEnabled::TrackProgressionEvent(std::string_view eventName) {
    if (!IsProgressionEvent(eventName)) return;
    // Added in memory first, so a repeat in this run is refused even without a store. The store
    // then gets the whole list again, not just the new name.
    m_progressionEventsTracked.emplace_back(eventName);
    if (engine::KeyValueStore* store = AScriptableTracker<>::keyValueStore()) {
        store->SetString(PROGRESSION_EVENTS_TRACKED_KEY, JsonListUtility::ToJson(m_progressionEventsTracked));
        // Saved at once: a run that ends before the next periodic save must not send it again.
        store->Save();
    }
}

void AdjustAdapterEnabled::TrackEvent(std::string_view eventName, engine::ValueDictionary* parameters) {
    if (!CanTrackEvent(eventName)) {
        AnalyticsInspector::NoteRefused();
        return;
    }
    sdk::adjust::AdjustEvent event{std::string(eventName)};
    if (parameters) {
        // Has to run before AddCallbackParameters: it removes the purchase keys, which would
        // otherwise be sent a second time as callback parameters. The removal also shows in the
        // caller's dictionary.
        TrackRevenue(event, *parameters);
        AddCallbackParameters(event, *parameters);
    }
    if (!m_client->TrackEvent(event)) AnalyticsInspector::NoteRefused();
    // Recorded whatever the client answered, which limits a progression event to one attempt.
    TrackProgressionEvent(eventName);
}

// With price "4.99", currency "USD" and transactionId "t1", the event gets revenue 4.99 in USD and
// the id t1, and the three keys leave the dictionary. A price that is no number only costs the
// revenue: the id is still set and the keys still go.
void AdjustAdapterEnabled::TrackRevenue(sdk::adjust::AdjustEvent& event, engine::ValueDictionary& parameters) {
    const engine::Value* price = parameters.TryGet("price");
    // Without a price, currency and transactionId stay in the dictionary and go out as ordinary
    // callback parameters.
    if (!price) return;
    std::optional<double> amount = price->AsNumber();
    if (const std::string* text = price->TryGet<std::string>()) amount = ParseInvariantNumber(*text);
    auto text = [&](std::string_view key) -> std::optional<std::string> {
        const engine::Value* value = parameters.TryGet(key);
        if (const std::string* s = value ? value->TryGet<std::string>() : nullptr) return *s;
        return std::nullopt;
    };
    if (amount) event.setRevenue(*amount, text("currency"));
    else
        ANALYTICS_DEBUG_LOG_WARNING_FORMAT("Adjust event {0}: price '{1}' is not a number; sent without revenue",
                                           event.eventToken, engine::ToText(*price));
    if (std::optional<std::string> id = text("transactionId")) event.setTransactionId(std::move(*id));
    // Removed last, because price points into the dictionary and the warning above still reads it.
    parameters.Remove("price");
    parameters.Remove("currency");
    parameters.Remove("transactionId");
}

void AdjustAdapterEnabled::AddCallbackParameters(sdk::adjust::AdjustEvent& event, const engine::ValueDictionary& parameters) {
    for (const auto& entry : parameters)
        event.addCallbackParameter(entry.key, entry.value.IsNone() ? std::string("null") : engine::ToText(entry.value));
}

}  // namespace TModules::Analytics
