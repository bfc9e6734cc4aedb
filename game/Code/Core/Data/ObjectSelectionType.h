#pragma once
// How an entry of a level's item plan chooses its item kinds. Stored by name ("DEFINED"); an
// integer also reads, so values without a name survive a round trip and are rejected by the
// level builder instead.
#include "engine/serial/FieldTraits.h"

#include <cstdint>
#include <string_view>
#include <utility>

namespace trayful {

enum class ObjectSelectionType : int32_t {
    RANDOM = 0,                ///< kinds drawn from the whole item catalogue
    RANDOM_BY_COLLECTION = 1,  ///< kinds drawn from the kinds carrying one of the entry's tags
    DEFINED = 2,               ///< the entry's own kind, fixed count
};

/// Declared for authoring; nothing reads it.
enum class sUBObjectSelectionType : int32_t {
    RANDOM = 0,
    RANDOM_BY_COLLECTION = 1,
};

}  // namespace trayful

namespace engine {

template <>
struct EnumNames<trayful::ObjectSelectionType> {
    static constexpr std::pair<trayful::ObjectSelectionType, std::string_view> entries[] = {
        {trayful::ObjectSelectionType::RANDOM, "RANDOM"},
        {trayful::ObjectSelectionType::RANDOM_BY_COLLECTION, "RANDOM_BY_COLLECTION"},
        {trayful::ObjectSelectionType::DEFINED, "DEFINED"},
    };
};

template <>
struct EnumNames<trayful::sUBObjectSelectionType> {
    static constexpr std::pair<trayful::sUBObjectSelectionType, std::string_view> entries[] = {
        {trayful::sUBObjectSelectionType::RANDOM, "RANDOM"},
        {trayful::sUBObjectSelectionType::RANDOM_BY_COLLECTION, "RANDOM_BY_COLLECTION"},
    };
};

}  // namespace engine
