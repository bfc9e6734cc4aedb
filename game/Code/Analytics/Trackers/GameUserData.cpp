/*
 * Resets, checks, exports and describes the game's record; a reset leaves playerName as it was.
 */
#include "Analytics/Trackers/GameUserData.h"

#include "engine/log/Log.h"

namespace trayful {

void GameUserData::InitializeUserData() {
    gamesPlayed = 0;
    deeplink.reset();
}

bool GameUserData::IsValid() const {
    if (gamesPlayed >= 0) return true;
    engine::Log::Error("MyGame_User_Data: gamesPlayed is negative (" + std::to_string(gamesPlayed) + ")");
    return false;
}

bool GameUserData::Populate(engine::ValueDictionary& dictionary) const {
    // The && stops at the first refused entry: if gamesPlayed is not added, deepLink is not tried
    // and the result is false.
    return dictionary.Add("gamesPlayed", gamesPlayed) &&
           dictionary.Add("deepLink", deeplink ? engine::Value(*deeplink) : engine::Value());
}

std::string GameUserData::ToString() const { return "[MyCustomUserData] gamesPlayed:" + std::to_string(gamesPlayed); }

}  // namespace trayful
