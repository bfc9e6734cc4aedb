#pragma once
// Puts the key-value store into an engine: saved on pause, on quit and periodically (the store's
// own interval), reachable as Engine::FindService<KeyValueStore>() or PersistentStore().
#include "engine/app/Engine.h"
#include "engine/storage/KeyValueStore.h"

namespace engine {

/// Installs the store as an engine service and hooks its saves into the frame loop. Installing
/// another store later replaces the first (which goes without saving, like a crash would).
KeyValueStore& InstallStore(Engine& engine, std::unique_ptr<KeyValueStore> store);
/// The current engine's store; nullptr when none is installed.
KeyValueStore* PersistentStore();

}  // namespace engine
