/*
 * Delivers events and revenue from trackers to whoever subscribed, through two process-wide
 * listener lists that all trackers share. A tracker's call goes to Raise on the matching list,
 * which runs the listeners one after another on the calling thread. Adding or removing a listener
 * builds a new list and swaps it in, so a delivery under way keeps the list it began with. The
 * key-value store pointer is shared in the same class-wide way and has to be set before a tracker
 * first reads its record.
 */
#include "packages/analytics-module/Runtime/Core/EventTrackers/AScriptableTracker.h"

#include "packages/analytics-debug/AnalyticsDebug.h"

#include <algorithm>
#include <atomic>
#include <exception>

namespace TModules::Analytics {

namespace {

// A published List is never changed in place, which is what lets Raise walk it without a lock.
template <class Listener>
struct ListenerList {
    struct Entry {
        AScriptableTracker<>::ListenerId id;
        Listener listener;
    };
    using List = std::vector<Entry>;
    std::atomic<std::shared_ptr<const List>> current{std::make_shared<const List>()};

    AScriptableTracker<>::ListenerId Add(Listener listener) {
        const AScriptableTracker<>::ListenerId id = NextId();
        std::shared_ptr<const List> seen = current.load();
        std::shared_ptr<const List> next;
        do {
            auto copy = std::make_shared<List>(*seen);
            // The listener is copied, not moved, because a failed exchange runs the loop again and
            // needs it intact.
            copy->push_back({id, listener});
            next = std::move(copy);
        } while (!current.compare_exchange_weak(seen, next));
        // When the exchange fails, it loads the current list into seen, so the next pass copies
        // that one and no other thread's change is lost.
        return id;
    }

    bool Remove(AScriptableTracker<>::ListenerId id) {
        std::shared_ptr<const List> seen = current.load();
        std::shared_ptr<const List> next;
        do {
            auto at = std::find_if(seen->begin(), seen->end(), [id](const Entry& e) { return e.id == id; });
            // Checked on each pass: if another thread removes the same id first, the retry ends
            // here with false. Past this point the list has at least one entry, so size() - 1
            // cannot wrap.
            if (at == seen->end()) return false;
            auto copy = std::make_shared<List>();
            copy->reserve(seen->size() - 1);
            for (const Entry& e : *seen)
                if (e.id != id) copy->push_back(e);
            next = std::move(copy);
        } while (!current.compare_exchange_weak(seen, next));
        return true;
    }

    template <class... Args>
    bool Raise(const Args&... args) {
        // Holding the shared pointer keeps this list alive if a listener adds or removes listeners
        // while it runs. One removed during the loop is still called this time; one added waits
        // for the next raise.
        const std::shared_ptr<const List> snapshot = current.load();
        for (const Entry& e : *snapshot) {
            // A failing subscriber must not break the game code that raised the event, nor keep
            // the other subscribers from hearing it.
            try {
                e.listener(args...);
            } catch (...) {
                ANALYTICS_DEBUG_LOG_EXCEPTION(std::current_exception());
            }
        }
        // Tells whether there were subscribers, not whether they succeeded: it is true even if
        // each of them threw.
        return !snapshot->empty();
    }

    static AScriptableTracker<>::ListenerId NextId() {
        // The counter is separate for each listener type, so an event listener and a revenue
        // listener can both hold id 1. An id is therefore only meaningful to the Remove method of
        // its own kind.
        static std::atomic<AScriptableTracker<>::ListenerId> next{1};
        return next.fetch_add(1);
    }
};

ListenerList<AScriptableTracker<>::EventListener>& EventListeners() {
    // Built on first call, so a listener can be registered even while other static objects are
    // still being initialized.
    static ListenerList<AScriptableTracker<>::EventListener> list;
    return list;
}

ListenerList<AScriptableTracker<>::RevenueListener>& RevenueListeners() {
    static ListenerList<AScriptableTracker<>::RevenueListener> list;
    return list;
}

std::atomic<engine::KeyValueStore*> g_store{nullptr};

}  // namespace

AScriptableTracker<>::ListenerId AScriptableTracker<>::AddEventTrackedListener(EventListener listener) {
    return EventListeners().Add(std::move(listener));
}

bool AScriptableTracker<>::RemoveEventTrackedListener(ListenerId id) { return EventListeners().Remove(id); }

AScriptableTracker<>::ListenerId AScriptableTracker<>::AddRevenueTrackedListener(RevenueListener listener) {
    return RevenueListeners().Add(std::move(listener));
}

bool AScriptableTracker<>::RemoveRevenueTrackedListener(ListenerId id) { return RevenueListeners().Remove(id); }

void AScriptableTracker<>::SetKeyValueStore(engine::KeyValueStore* store) { g_store.store(store); }

engine::KeyValueStore* AScriptableTracker<>::keyValueStore() { return g_store.load(); }

void AScriptableTracker<>::SortByExecutionOrder(std::vector<AScriptableTracker*>& trackers) {
    std::sort(trackers.begin(), trackers.end(), [](const AScriptableTracker* a, const AScriptableTracker* b) {
        // Compared with < and not by subtraction: the module's own tracker returns the smallest
        // int, from which subtracting a positive order would overflow.
        return a->executionOrder() < b->executionOrder();
    });
}

bool AScriptableTracker<>::TrackEvent(std::string_view eventName, const engine::ValueDictionary* eventData,
                                      ETrackingEndpoint endPoint) {
    return EventListeners().Raise(eventName, eventData, endPoint);
}

bool AScriptableTracker<>::TrackRevenue(std::string_view itemId, int32_t quantity, float priceInUsd) {
    return RevenueListeners().Raise(itemId, quantity, priceInUsd);
}

bool AScriptableTracker<>::TrackProgressionEvent(EProgressionEvent progressionEvent,
                                                 const engine::ValueDictionary* callbackParameters) {
    return TrackEvent(ToString(progressionEvent), callbackParameters, ETrackingEndpoint::ADJUST);
}

namespace tracker_detail {

// Called by userData(), which then holds the new record, so the error is not repeated on later
// reads while that record stays held.
void ReportNoStore(const std::string& playerPrefsKey) {
    ANALYTICS_DEBUG_LOG_ERROR("User data '" + playerPrefsKey +
                              "' cannot be loaded: no key-value store is set (AScriptableTracker<>::SetKeyValueStore); "
                              "a new record is used and will not be saved");
}

}  // namespace tracker_detail

}  // namespace TModules::Analytics
