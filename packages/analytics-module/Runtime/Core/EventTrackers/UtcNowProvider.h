#pragma once
#include "packages/analytics-module/Runtime/Core/EventTrackers/ITimeProvider.h"

namespace TModules::Analytics {

/// The current UTC instant, read anew on every access: the live engine's clock (so tests and
/// scripted runs can pin the date), or the system clock when no engine is running.
class UtcNowProvider final : public ITimeProvider {
public:
    /// The one shared instance, made on first use.
    static const UtcNowProvider& instance();
    engine::UtcTime time() const override;
};

}  // namespace TModules::Analytics
