/*
 * Reads and writes win progress in the engine's persistent store: one key for the highest level
 * won, and one per level for the best time left. The readers turn a missing or unusable value into
 * -1. The record methods compare against those readers, so a valid value is replaced only by a
 * higher one, and each write is saved at once. NextLevel and FirstOpenLevel are plain arithmetic
 * and never touch the store.
 */
#include "Core/Presenter/Progression.h"

#include "engine/app/StoreService.h"
#include "engine/log/Log.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

namespace trayful {

namespace {

std::string StoreName(const engine::KeyValueStore& store) {
    return store.File().empty() ? std::string("the in-memory store") : store.File().string();
}

}  // namespace

int Progression::HighestLevelWon() {
    engine::KeyValueStore* store = engine::PersistentStore();
    if (!store || !store->HasKey(kHighestLevelWonKey)) return -1;
    // GetInt answers the default for a value of another type; two defaults tell it apart from a
    // stored INT_MIN or INT_MAX.
    int low = store->GetInt(kHighestLevelWonKey, INT_MIN);
    int high = store->GetInt(kHighestLevelWonKey, INT_MAX);
    // A stored 7 answers 7 both times, while a value of another type answers INT_MIN and then
    // INT_MAX.
    if (low != high) {
        engine::Log::Error("progression: '" + std::string(kHighestLevelWonKey) + "' in " + StoreName(*store) +
                           " is not an integer; playing as if no level had been won");
        return -1;
    }
    if (low < -1 || low > kMaxLevelIndex) {
        engine::Log::Error("progression: '" + std::string(kHighestLevelWonKey) + "' in " + StoreName(*store) +
                           " holds " + std::to_string(low) + ", not a level index (-1 to " +
                           std::to_string(kMaxLevelIndex) + "); playing as if no level had been won");
        return -1;
    }
    return low;
}

// Applies the same test as HighestLevelWon without logging. An absent key counts as usable because
// there is nothing to set aside.
bool Progression::HoldsUsableValue(const engine::KeyValueStore& store) {
    if (!store.HasKey(kHighestLevelWonKey)) return true;
    const int low = store.GetInt(kHighestLevelWonKey, INT_MIN);
    return low == store.GetInt(kHighestLevelWonKey, INT_MAX) && low >= -1 && low <= kMaxLevelIndex;
}

void Progression::RecordWin(int levelIndex) {
    engine::KeyValueStore* store = engine::PersistentStore();
    if (!store || levelIndex < 0 || levelIndex > kMaxLevelIndex) return;
    // An unusable value reads as -1 here, so any valid win gets past this line and replaces it.
    if (levelIndex <= HighestLevelWon()) return;
    if (!HoldsUsableValue(*store)) {
        // The value the win replaces could not be read; it goes aside rather than away.
        const std::string aside = std::string(kHighestLevelWonKey) + ".damaged";
        const int low = store->GetInt(kHighestLevelWonKey, INT_MIN);
        // The copy keeps the value's type: an out-of-range integer stays an integer, text is
        // recognised by the same two-default test, and anything else is copied as a float.
        if (low == store->GetInt(kHighestLevelWonKey, INT_MAX)) store->SetInt(aside, low);
        else if (store->GetString(kHighestLevelWonKey, "\x01") == store->GetString(kHighestLevelWonKey, "\x02"))
            store->SetString(aside, store->GetString(kHighestLevelWonKey));
        else store->SetFloat(aside, store->GetFloat(kHighestLevelWonKey));
        engine::Log::Warning("progression: the unusable '" + std::string(kHighestLevelWonKey) + "' was kept as '" +
                             aside + "' before the win of level " + std::to_string(levelIndex) + " replaced it");
    }
    store->SetInt(kHighestLevelWonKey, levelIndex);
    store->Save();
}

int Progression::BestTimeLeft(int levelIndex) {
    engine::KeyValueStore* store = engine::PersistentStore();
    const std::string key = std::string(kBestTimeLeftKeyPrefix) + std::to_string(levelIndex);
    if (!store || levelIndex < 0 || !store->HasKey(key)) return -1;
    const int low = store->GetInt(key, INT_MIN);
    const int high = store->GetInt(key, INT_MAX);
    if (low != high || low < 0) {
        engine::Log::Error("progression: '" + key + "' in " + StoreName(*store) + " is not a number of seconds; no best time shown");
        return -1;
    }
    return low;
}

void Progression::RecordTimeLeft(int levelIndex, float secondsLeft) {
    engine::KeyValueStore* store = engine::PersistentStore();
    // Written as a negated comparison so that NaN is refused too; secondsLeft < 0 would let it
    // through.
    if (!store || levelIndex < 0 || !(secondsLeft >= 0)) return;
    // The cap comes before the cast, so a huge or infinite time still fits an int. 12.2 seconds is
    // kept as 13.
    const int seconds = static_cast<int>(std::min(std::ceil(secondsLeft), 1e6f));
    // With no stored best this compares against -1, so a win with 0 seconds left is still
    // recorded.
    if (seconds <= BestTimeLeft(levelIndex)) return;
    store->SetInt(std::string(kBestTimeLeftKeyPrefix) + std::to_string(levelIndex), seconds);
    store->Save();
}

int Progression::NextLevel(int levelIndex, int levelCount) {
    // Also keeps the clamp below valid, since a count of 0 would put its upper bound at -1, under
    // the lower one.
    if (levelCount <= 0) return 0;
    // Widened to 64 bits so that adding 1 to INT_MAX cannot overflow. With 5 levels, winning index
    // 4 gives 5, clamped back to 4.
    return static_cast<int>(std::clamp<int64_t>(int64_t{levelIndex} + 1, 0, levelCount - 1));
}

int Progression::FirstOpenLevel(int highestWon, int levelCount) {
    if (levelCount <= 0) return 0;
    // With nothing won, -1 + 1 opens level 0.
    return static_cast<int>(std::clamp<int64_t>(int64_t{highestWon} + 1, 0, levelCount - 1));
}

}  // namespace trayful
