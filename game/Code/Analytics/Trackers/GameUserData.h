#pragma once
// The game's own analytics record: how many levels the player started. Stored under
// "MyGame_User_Data" and added to every analytics event as user properties.
#include "engine/serial/JsonSerializer.h"
#include "packages/analytics-module/Runtime/Core/UserData/AUserData.h"

#include <cstdint>
#include <optional>
#include <string>

namespace trayful {

class GameUserData : public TModules::Analytics::AUserData {
public:
    // Persisted, in this order after the base's members.
    int32_t gamesPlayed = 0;               ///< level starts reported
    std::string playerName;                ///< empty; nothing in the game sets it
    std::optional<std::string> deeplink;   ///< none; nothing in the game sets it

    /// gamesPlayed 0, no deeplink.
    void InitializeUserData() override;
    /// A stored record is usable when gamesPlayed is not negative. The player's name is not asked
    /// for: nothing sets it, so requiring it would throw away every stored record at load.
    bool IsValid() const override;
    /// Adds "gamesPlayed" (integer) and "deepLink" (text, or no value).
    bool Populate(engine::ValueDictionary& dictionary) const override;
    /// "[MyCustomUserData] gamesPlayed:<gamesPlayed>".
    std::string ToString() const override;
    std::string ToJson() const override { return engine::Json::ToJson(*this); }

    template <class V>
    void Fields(V& v) {
        AUserData::Fields(v);
        v("gamesPlayed", gamesPlayed);
        v("playerName", playerName);
        v("deeplink", deeplink);
    }
};

}  // namespace trayful
