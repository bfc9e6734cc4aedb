#pragma once
// Asset folders of the authored data, relative to the game's asset root (game/Assets, the root
// the resource database is opened on). Each ends with '/', so a record's asset path is its folder
// followed by its file name: RootConstants::ItemsPath + "Apple" is "Data/Items/Apple".
#include "Core/Data/BaseData.h"

#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>

namespace trayful {

struct RootConstants {
    static constexpr std::string_view LevelPath = "Data/Levels/";      ///< LevelData records
    static constexpr std::string_view ItemsPath = "Data/Items/";       ///< ObjectData records
    static constexpr std::string_view TagsPath = "Data/Tags/";         ///< TagData records
    static constexpr std::string_view BoostersPath = "Data/Boosters/"; ///< BoosterData records
    static constexpr std::string_view IconsPath = "Art/ItemsIcon/";    ///< item icon sprites
    static constexpr std::string_view PrefabsPath = "Prefabs/";        ///< item templates

    /// The folder of an item type: LevelData, ObjectData, SpriteRef (icons), TagData, BoosterData,
    /// PrefabRef (templates), compared exactly; nullopt for any other type.
    static std::optional<std::string_view> GetPath(std::type_index itemType);
    template <class ItemType>
    static std::optional<std::string_view> GetPath() {
        return GetPath(std::type_index(typeid(ItemType)));
    }

    /// The unqualified class name of the record's dynamic type, e.g. "LevelData".
    static std::string GetName(const BaseData& baseData);
};

}  // namespace trayful
