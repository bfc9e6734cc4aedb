#pragma once
// A signal sent through the UIManager: a category, a name and an optional message.
#include <cstdint>
#include <string>

namespace engine {

struct Signal {
    std::string category;
    std::string name;
    std::string message;
};

/// Returned by UIManager::Subscribe; hand it back to Unsubscribe. id 0 is never a subscription.
struct SignalToken {
    uint64_t id = 0;
    bool valid() const { return id != 0; }
    bool operator==(const SignalToken&) const = default;
};

}  // namespace engine
