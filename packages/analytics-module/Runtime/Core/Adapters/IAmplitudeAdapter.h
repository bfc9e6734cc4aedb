#pragma once
// The product-analytics service as the analytics module sees it: AmplitudeAdapterEnabled when
// the settings enable it for this platform, else AmplitudeAdapterDisabled. Main thread only.
#include "engine/serial/ValueDictionary.h"

#include <string_view>

namespace TModules::Analytics {

class IAmplitudeAdapter {
public:
    virtual ~IAmplitudeAdapter() = default;
    /// Once, at start-up, before any other call.
    virtual void Initialize() = 0;
    /// One event with its data (may be null) and the merged user data of every tracker and the
    /// install parameters (may be null), which become the user's properties.
    virtual void TrackEvent(std::string_view eventName, const engine::ValueDictionary* eventData,
                            const engine::ValueDictionary* userData) = 0;
    /// Asks the client to upload what it stored; returns at once (pause and quit).
    virtual void UploadEvents() = 0;
    /// Whether the advertising identifier may be collected (the consent and the platform allow
    /// it); the module says so before Initialize and again whenever it changes.
    virtual void SetAdvertisingIdTracking(bool allowed) { (void)allowed; }
    /// One purchase, the only service revenue reports go to.
    virtual void TrackRevenue(std::string_view itemId, int quantity, float priceInUSD) = 0;
    /// Blocks until everything this adapter handed its client so far is in the client's durable
    /// store (the clients write on threads of their own). False when some of it is not: a write
    /// failed, or events still wait in the adapter's memory. The module calls it before it lets
    /// go of the queued copies of those events.
    virtual bool Flush() { return true; }
};

}  // namespace TModules::Analytics
