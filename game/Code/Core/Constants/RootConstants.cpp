/*
 * Maps data types to their resource paths and data objects to their plain class names.
 */
#include "Core/Constants/RootConstants.h"

#include "Core/Data/BoosterData.h"
#include "Core/Data/LevelData.h"
#include "Core/Data/ObjectData.h"
#include "Core/Data/PrefabRef.h"
#include "Core/Data/SpriteRef.h"
#include "Core/Data/TagData.h"

#include <cstdlib>
#include <cxxabi.h>

namespace trayful {

// Types are matched exactly: a class derived from a listed one gets nullopt, so a new data type
// needs its own line.
std::optional<std::string_view> RootConstants::GetPath(std::type_index itemType) {
    if (itemType == typeid(LevelData)) return LevelPath;
    if (itemType == typeid(ObjectData)) return ItemsPath;
    if (itemType == typeid(SpriteRef)) return IconsPath;
    if (itemType == typeid(TagData)) return TagsPath;
    if (itemType == typeid(BoosterData)) return BoostersPath;
    if (itemType == typeid(PrefabRef)) return PrefabsPath;
    return std::nullopt;
}

std::string RootConstants::GetName(const BaseData& baseData) {
    const char* mangled = typeid(baseData).name();
    int status = 0;
    char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // If demangling fails, the raw name is used instead.
    std::string full = status == 0 && readable ? readable : mangled;
    // The demangled buffer is malloc'd and belongs to the caller; the string has copied it by now,
    // and freeing null is harmless.
    std::free(readable);
    // Strip the namespaces, but not a "::" inside template arguments.
    size_t end = full.find('<');
    // For "trayful::Box<a::B>" the search starts at the "<" and goes backwards, giving
    // "Box<a::B>".
    size_t last = full.rfind("::", end == std::string::npos ? std::string::npos : end);
    return last == std::string::npos ? full : full.substr(last + 2);
}

}  // namespace trayful
