/*
 * Registers the key-value store as an engine service and, on the first install, hooks it into the
 * loop so that it ticks every frame and saves on pause and quit.
 */
#include "engine/app/StoreService.h"

namespace engine {

KeyValueStore& InstallStore(Engine& engine, std::unique_ptr<KeyValueStore> store) {
    // Must be asked before SetService, after which the lookup succeeds; later installs then add no
    // duplicate hooks.
    bool first = engine.FindService<KeyValueStore>() == nullptr;
    KeyValueStore& s = engine.SetService<KeyValueStore>(std::move(store));
    if (first) {
        // The hooks look the store up each time: a later install replaces it.
        Engine* e = &engine;
        engine.AddAfterFrameHook([e] {
            if (auto* current = e->FindService<KeyValueStore>()) current->Tick(e->time().unscaledTime);
        });
        engine.AddPauseHook([e](bool paused, bool) {
            if (auto* current = e->FindService<KeyValueStore>(); current && paused) current->Save();
        });
    }
    return s;
}

KeyValueStore* PersistentStore() {
    Engine* e = Engine::TryCurrent();
    return e ? e->FindService<KeyValueStore>() : nullptr;
}

}  // namespace engine
