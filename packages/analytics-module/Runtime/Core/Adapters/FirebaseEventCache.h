#pragma once
// An event held until the mobile-analytics client's dependency check answers, its parameters
// already converted.
#include "sdk/firebase/Firebase.h"

#include <memory>
#include <string>
#include <vector>

namespace TModules::Analytics {

struct FirebaseEventCache {
    std::string eventName;
    std::shared_ptr<const std::vector<sdk::firebase::Parameter>> parameters;
    /// The pipeline id the event was tracked under (empty: none), handed on when it is sent.
    std::string eventId;
};

}  // namespace TModules::Analytics
