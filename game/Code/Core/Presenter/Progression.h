#pragma once
// The player's way through the levels: the highest level won, kept in the persistent key-value
// store across launches, and which levels that opens. Main thread only.
#include <cstdint>
#include <string_view>

namespace engine {
class KeyValueStore;
}

namespace trayful {

class Progression {
public:
    /// Store key of the highest level index won (an integer; absent: none won yet).
    static constexpr std::string_view kHighestLevelWonKey = "Trayful_HighestLevelWon";
    /// The largest level index progress may name; a stored number past it is not progress.
    static constexpr int kMaxLevelIndex = 99999;

    /// Index of the highest level won so far; -1 when none has been won or no store is installed.
    /// A stored value that is not an integer from -1 to kMaxLevelIndex logs one error naming the
    /// key and the store file and reads as -1 (the value itself is left as it is).
    static int HighestLevelWon();
    /// Remembers a win of levelIndex when it is higher than the stored one, and saves the store at
    /// once so a crash right after the win keeps it. An unusable stored value is first copied to
    /// "<key>.damaged". Indices outside 0..kMaxLevelIndex and a missing store change nothing.
    static void RecordWin(int levelIndex);

    /// Store key prefix of a level's best time left at a win (whole seconds; the level index
    /// follows: "Trayful_BestTimeLeft_3").
    static constexpr std::string_view kBestTimeLeftKeyPrefix = "Trayful_BestTimeLeft_";
    /// The best time left (whole seconds) of a won level, or -1 when none is stored (or the stored
    /// value is not a whole number of at least 0: logged once per read, left as it is).
    static int BestTimeLeft(int levelIndex);
    /// Keeps secondsLeft (rounded up) as the level's best when it beats the stored one, and saves.
    static void RecordTimeLeft(int levelIndex, float secondsLeft);

    /// True when a level can be started: every level up to one past the highest won.
    static bool IsUnlocked(int levelIndex, int highestWon) {
        return levelIndex >= 0 && int64_t{levelIndex} <= int64_t{highestWon} + 1;
    }
    /// The level played after winning levelIndex out of levelCount: the next one, or the last one
    /// again once the last has been won. 0 for an empty catalogue.
    static int NextLevel(int levelIndex, int levelCount);
    /// The first level not won yet, or the last level when all are won. 0 for an empty catalogue.
    static int FirstOpenLevel(int highestWon, int levelCount);

private:
    /// True when the key is absent or holds an integer HighestLevelWon accepts.
    static bool HoldsUsableValue(const engine::KeyValueStore& store);
};

}  // namespace trayful
