#pragma once
#include "packages/analytics-module/Runtime/Core/Adapters/IFirebaseAdapter.h"

namespace TModules::Analytics {

/// The mobile-analytics service switched off; each event routed to it is logged as a warning.
class FirebaseAdapterDisabled : public IFirebaseAdapter {
public:
    /// Logs "Skipping Firebase Initialization".
    void Initialize() override;
    /// Warns "Trying to log events to Firebase, but Firebase is disabled! :: Event: " + the name.
    void TrackEvent(std::string_view eventName, const engine::ValueDictionary* eventData) override;
};

}  // namespace TModules::Analytics
