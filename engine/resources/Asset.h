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

    /// Called once by the database after the fields are read and `name` and `path` are set. A
    /// non-empty answer refuses the asset: the load fails with "asset '<path>': <answer>". Data
    /// that loads but looks wrong is the asset's to warn about (naming `path`).
    virtual std::string CheckLoaded() { return {}; }

    std::string name;
    std::string path;
};

}  // namespace engine
