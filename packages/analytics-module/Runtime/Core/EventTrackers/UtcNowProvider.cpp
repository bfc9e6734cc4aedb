/*
 * Reads the current instant, looking the engine up on each call instead of keeping a pointer, so
 * the shared object works before an engine starts and after it is gone.
 */
#include "packages/analytics-module/Runtime/Core/EventTrackers/UtcNowProvider.h"

#include "engine/app/Engine.h"

#include <chrono>

namespace TModules::Analytics {

const UtcNowProvider& UtcNowProvider::instance() {
    static const UtcNowProvider shared;
    return shared;
}

engine::UtcTime UtcNowProvider::time() const {
    if (engine::Engine* e = engine::Engine::TryCurrent()) return e->clock().UtcNow();
    return std::chrono::time_point_cast<engine::UtcTime::duration>(std::chrono::system_clock::now());
}

}  // namespace TModules::Analytics
