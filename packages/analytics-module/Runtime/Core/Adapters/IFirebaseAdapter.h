#pragma once
// The mobile-analytics service as the analytics module sees it: FirebaseAdapterEnabled when the
// settings enable it for this platform, else FirebaseAdapterDisabled. Main thread only.
#include "engine/serial/ValueDictionary.h"

#include <string_view>

namespace TModules::Analytics {

class IFirebaseAdapter {
public:
    virtual ~IFirebaseAdapter() = default;
    /// Once, at start-up: starts the client's dependency check.
    virtual void Initialize() = 0;
    /// One event with its data (may be null).
    virtual void TrackEvent(std::string_view eventName, const engine::ValueDictionary* eventData) = 0;
    /// Blocks until everything this adapter handed its client so far is in the client's durable
    /// store (the clients write on threads of their own). False when some of it is not: a write
    /// failed, or events still wait in the adapter's memory. The module calls it before it lets
    /// go of the queued copies of those events.
    virtual bool Flush() { return true; }
};

}  // namespace TModules::Analytics
