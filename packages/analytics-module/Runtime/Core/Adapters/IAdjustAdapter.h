#pragma once
// The attribution service as the analytics module sees it. The module makes one adapter at
// start-up: AdjustAdapterEnabled when the settings enable the service for this platform, else
// AdjustAdapterDisabled. Main thread only.
#include "engine/serial/ValueDictionary.h"

#include <string_view>

namespace TModules::Analytics {

class InstallParameters;

class IAdjustAdapter {
public:
    virtual ~IAdjustAdapter() = default;
    /// Once, after the advertising identifier is known. Starts the client, or (disabled) releases
    /// `installParameters` at once. The adapter keeps a reference: it must outlive the adapter.
    virtual void Initialize(InstallParameters& installParameters) = 0;
    /// Sends one event. `parameters` (may be null) is the caller's working copy: the revenue keys
    /// "price", "currency" and "transactionId" are taken out of it.
    virtual void TrackEvent(std::string_view eventName, engine::ValueDictionary* parameters) = 0;
    /// Blocks until everything this adapter handed its client so far is in the client's durable
    /// store (the clients write on threads of their own). False when some of it is not: a write
    /// failed, or events still wait in the adapter's memory. The module calls it before it lets
    /// go of the queued copies of those events.
    virtual bool Flush() { return true; }
};

}  // namespace TModules::Analytics
