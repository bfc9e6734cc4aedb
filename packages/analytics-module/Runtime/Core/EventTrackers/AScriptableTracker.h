#pragma once
// Every source of analytics events is a tracker: a data asset that sends events and revenue into
// the analytics module without holding a reference to it. Trackers raise two class-wide events;
// the module subscribes to both once at start-up, so one subscription hears every tracker.
//
//   AScriptableTracker<>   the tracker contract the module loops over (hooks, user data)
//   AScriptableTracker<T>  a tracker owning one persisted user-data record of type T
//
// Main thread only, except that listeners may be added and removed from any thread: the lists
// are replaced with compare-and-swap, and raising an event calls the snapshot it read.
#include "engine/resources/Asset.h"
#include "engine/serial/ValueDictionary.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/EProgressionEvent.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/ETrackingEndpoint.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/SessionInterruptionToken.h"
#include "packages/analytics-module/Runtime/Core/UserData/AUserData.h"
#include "packages/analytics-module/Runtime/Core/UserData/UserDataLoader.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine {
class KeyValueStore;
}

namespace TModules::Analytics {

class AnalyticsModule;

template <class T = void>
class AScriptableTracker;

template <>
class AScriptableTracker<void> : public engine::Asset {
public:
    /// (eventName, eventData or nullptr when the event has none, endPoint). The data is the
    /// tracker's own dictionary: a listener that keeps it copies it before returning.
    using EventListener =
        std::function<void(std::string_view eventName, const engine::ValueDictionary* eventData, ETrackingEndpoint endPoint)>;
    /// (itemId, quantity, priceInUsd).
    using RevenueListener = std::function<void(std::string_view itemId, int32_t quantity, float priceInUsd)>;
    using ListenerId = uint64_t;

    AScriptableTracker() = default;
    ~AScriptableTracker() override = default;

    /// Made with the tracker and never replaced; the tracker sets it, the module reads it.
    SessionInterruptionToken interruptionToken;

    /// Trackers run in ascending order of this value (ties in no defined order).
    virtual int executionOrder() const { return 0; }
    /// The tracker's record (loaded on first use); the module gathers it into every event.
    virtual AUserData& GetUserData() = 0;
    /// Called for every event the module processes, for each tracker in order.
    virtual void OnBeforeTrackEvent(std::string_view eventName) { (void)eventName; }
    /// May add entries to the module's working copy of an event's data; a key another tracker
    /// added already is an error that fails the event.
    virtual void PopulateExtraEventData(std::string_view eventName, engine::ValueDictionary& eventData) {
        (void)eventName;
        (void)eventData;
    }
    /// Every change of the application's pause state after the module has initialized.
    virtual void OnApplicationPause(bool paused) { (void)paused; }

    /// Adds a listener of every tracker's events; listeners run in the order they were added.
    static ListenerId AddEventTrackedListener(EventListener listener);
    /// Removes a listener; false (and the list unchanged) when the id is not registered.
    static bool RemoveEventTrackedListener(ListenerId id);
    static ListenerId AddRevenueTrackedListener(RevenueListener listener);
    static bool RemoveRevenueTrackedListener(ListenerId id);

    /// The store every tracker's user data loads from and saves to; nullptr until the module (or a
    /// test) sets it. Not owned.
    static void SetKeyValueStore(engine::KeyValueStore* store);
    static engine::KeyValueStore* keyValueStore();

    /// Sorts ascending by executionOrder; not stable.
    static void SortByExecutionOrder(std::vector<AScriptableTracker*>& trackers);

protected:
    /// Called once by the module after its start-up; events sent from here are delivered.
    virtual void Initialize() = 0;

    /// Hands the event to every listener of the class-wide event, in the order they were added.
    /// Returns false when nobody listens: the event goes nowhere and is not kept. A listener that
    /// throws is logged and the others still run.
    bool TrackEvent(std::string_view eventName, const engine::ValueDictionary* eventData = nullptr,
                    ETrackingEndpoint endPoint = ETrackingEndpoint::AMPLITUDE);
    /// The same for revenue (price in US dollars).
    bool TrackRevenue(std::string_view itemId, int32_t quantity, float priceInUsd);
    /// An event named after the member ("D3PROGRESSION_TOP_5") to the ADJUST endpoint.
    bool TrackProgressionEvent(EProgressionEvent progressionEvent, const engine::ValueDictionary* callbackParameters);

    friend class AnalyticsModule;
};

template <class T>
class AScriptableTracker : public AScriptableTracker<> {
    static_assert(std::is_base_of_v<AUserData, T> && std::is_default_constructible_v<T>,
                  "a tracker's record derives from AUserData and is constructible without arguments");

public:
    /// The key of the tracker's record in the key-value store.
    virtual std::string playerPrefsKey() const = 0;

    AUserData& GetUserData() override { return *userData(); }

protected:
    /// The held record; the first read loads it (stored and valid) or makes, saves and holds a
    /// new one. Later reads return the same record without touching the store. Saving after a
    /// change is the tracker's business. Without a key-value store the read logs an error and
    /// holds a new record that cannot be saved.
    const std::shared_ptr<T>& userData();
    /// Replaces the held record; stores nothing. An empty value makes the next read load again.
    void SetUserData(std::shared_ptr<T> value) { m_userData = std::move(value); }

    /// For the tracker to clear and fill before each TrackEvent; the base never touches it.
    engine::ValueDictionary eventData;

private:
    std::shared_ptr<T> m_userData;
};

namespace tracker_detail {
void ReportNoStore(const std::string& playerPrefsKey);
}

template <class T>
const std::shared_ptr<T>& AScriptableTracker<T>::userData() {
    if (!m_userData) {
        const std::string key = playerPrefsKey();
        if (engine::KeyValueStore* store = keyValueStore()) {
            m_userData = UserDataLoader::Load<T>(*store, key);
        } else {
            tracker_detail::ReportNoStore(key);
            auto record = std::make_shared<T>();
            record->InitializeUserData();
            record->playerPrefsKey = key;
            m_userData = std::move(record);
        }
    }
    return m_userData;
}

}  // namespace TModules::Analytics
