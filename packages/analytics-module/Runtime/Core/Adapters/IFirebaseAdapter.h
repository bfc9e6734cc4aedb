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
};

}  // namespace TModules::Analytics
