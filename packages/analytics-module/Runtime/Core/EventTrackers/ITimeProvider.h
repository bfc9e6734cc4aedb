#pragma once
#include "engine/core/Clock.h"

namespace TModules::Analytics {

/// A source of "now" for the session arithmetic, so a session can be closed at a remembered
/// instant as easily as at the current one.
class ITimeProvider {
public:
    virtual ~ITimeProvider() = default;
    /// A UTC instant.
    virtual engine::UtcTime time() const = 0;
};

}  // namespace TModules::Analytics
