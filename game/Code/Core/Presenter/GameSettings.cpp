/*
 * Keeps on/off switches as integers in the persistent store and passes the sound and music ones on
 * to the audio mixer. Setters go through Write and then update the current mixer, while
 * ApplyToMixer runs the other way, from the stored values to the mixer. A missing store or mixer
 * is tolerated on each path.
 */
#include "Core/Presenter/GameSettings.h"

#include "engine/app/StoreService.h"
#include "engine/audio/AudioMixer.h"
#include "engine/log/Log.h"
#include "engine/log/Trace.h"

#include <climits>
#include <string>

namespace trayful {

bool GameSettings::Read(std::string_view key, bool fallback) {
    engine::KeyValueStore* store = engine::PersistentStore();
    if (!store || !store->HasKey(key)) return fallback;
    // Two defaults tell a stored integer from a value of another type.
    const int low = store->GetInt(key, INT_MIN);
    const int high = store->GetInt(key, INT_MAX);
    // A stored 2 gives low == high == 2 and fails the range half. A value that GetInt answers with
    // its default gives INT_MIN and INT_MAX, which differ, so the first half rejects it.
    if (low != high || (low != 0 && low != 1)) {
        const std::string where = store->File().empty() ? std::string("the in-memory store") : store->File().string();
        engine::Log::Error("settings: '" + std::string(key) + "' in " + where + " is not 0 or 1; using " +
                           (fallback ? "on" : "off"));
        return fallback;
    }
    return low == 1;
}

void GameSettings::Write(std::string_view key, bool on) {
    engine::Trace::Emit("setting", {{"key", std::string(key)}, {"on", on}});
    engine::KeyValueStore* store = engine::PersistentStore();
    if (!store) return;
    store->SetInt(key, on ? 1 : 0);
    store->Save();
}

void GameSettings::SetSound(bool on) {
    Write(kSoundKey, on);
    if (auto* mixer = engine::AudioMixer::current()) mixer->SetEffectsEnabled(on);
}

void GameSettings::SetMusic(bool on) {
    Write(kMusicKey, on);
    if (auto* mixer = engine::AudioMixer::current()) mixer->SetMusicEnabled(on);
}

void GameSettings::SetRelaxed(bool on) { Write(kRelaxedKey, on); }

void GameSettings::ApplyToMixer() {
    auto* mixer = engine::AudioMixer::current();
    if (!mixer) return;
    mixer->SetEffectsEnabled(Sound());
    mixer->SetMusicEnabled(Music());
}

}  // namespace trayful
