#include "engine/app/StoreService.h"

namespace engine {

KeyValueStore& InstallStore(Engine& engine, std::unique_ptr<KeyValueStore> store) {
    KeyValueStore& s = engine.SetService<KeyValueStore>(std::move(store));
    Engine* e = &engine;
    engine.AddAfterFrameHook([e, &s] { s.Tick(e->time().unscaledTime); });
    engine.AddPauseHook([&s](bool paused, bool) {
        if (paused) s.Save();
    });
    return s;
}

KeyValueStore* PersistentStore() {
    Engine* e = Engine::TryCurrent();
    return e ? e->FindService<KeyValueStore>() : nullptr;
}

}  // namespace engine
