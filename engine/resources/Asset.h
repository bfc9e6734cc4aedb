#pragma once
// Base of every data asset the resource database builds from a JSON file.
#include <string>

namespace engine {

/// A data asset. The database that loaded it owns it and sets `name` (the file name without
/// ".json", spaces allowed) and `path` (relative to the asset root, without ".json", e.g.
/// "Data/Levels/Level 3") before handing it out. Derived classes list their data in Fields.
class Asset {
public:
    virtual ~Asset() = default;

    std::string name;
    std::string path;
};

}  // namespace engine
