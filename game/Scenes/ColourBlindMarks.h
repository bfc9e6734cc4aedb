#pragma once
// The colour-blind setting: when on, every item kind wears a pattern of its own (stripes one
// way or another, dots, checks, grids, at a density of its own) in dark marks over its colour,
// so kinds read apart without telling hues apart, in grayscale too. Kept in the persistent store;
// main thread only.
#include <cstdint>
#include <memory>
#include <string_view>

namespace engine {
class GameObject;
class Texture;
}  // namespace engine

namespace trayful {

class ColourBlindMarks {
public:
    /// Store key of the setting: the integer 1 when on, 0 (or absent) when off.
    static constexpr std::string_view kStoreKey = "Trayful_ColourBlindMarks";

    /// The stored setting; off without a store. A stored value other than 0 or 1 logs one error
    /// naming the key and the store and reads as off (the value itself is left as it is).
    static bool IsOn();
    /// Stores the setting and saves the store at once. No store: nothing happens.
    static void Set(bool on);

    /// The kind's pattern: white with dark marks, multiplied with the kind's colour through the
    /// mesh's uvs. One texture per id, shared; ids one to 36 all differ.
    static std::shared_ptr<engine::Texture> Pattern(int32_t kindId);
    /// Puts the patterns on (or takes them off) the item templates under `templates` and so on
    /// every item cloned from them, which share the templates' materials.
    static void Apply(engine::GameObject& templates, bool on);
};

}  // namespace trayful
