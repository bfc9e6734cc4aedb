#pragma once
// A row of colour swatches; pressing one selects its colour.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/UiEvent.h"

#include <vector>

namespace engine {

class Button;

/// Builds one swatch button per palette colour as children of its element (on Start, or at
/// once with Rebuild), spread evenly across its rectangle. The selected swatch is drawn enlarged.
class ColorPicker : public Component {
    ENGINE_COMPONENT(ColorPicker)
public:
    std::vector<Vec4> palette{
        {0.95f, 0.30f, 0.30f, 1}, {0.98f, 0.62f, 0.20f, 1}, {0.98f, 0.88f, 0.25f, 1}, {0.35f, 0.80f, 0.40f, 1},
        {0.25f, 0.70f, 0.95f, 1}, {0.45f, 0.40f, 0.90f, 1}, {0.90f, 0.45f, 0.80f, 1}, {1, 1, 1, 1},
    };
    float spacing = 16;          ///< reference units between swatches
    float selectedScale = 1.15f; ///< size of the selected swatch relative to the others
    /// Runs with the new colour when the selection changes. Not copied when cloned.
    UiEvent<Vec4> onColorChanged;

    /// The selected colour; opaque white when the palette is empty.
    Vec4 selectedColor() const;
    int selectedIndex() const { return m_selected; }
    /// Selects a swatch; out-of-range indices are refused with a logged error. Invokes
    /// onColorChanged when the colour changes.
    bool Select(int index);
    /// Replaces the palette and rebuilds the swatches; the selection is clamped into range.
    void SetPalette(std::vector<Vec4> colours);
    /// Makes the swatches anew from the palette.
    void Rebuild();
    size_t swatchCount() const { return m_swatches.size(); }
    /// The swatch button of an index, or nullptr.
    Button* swatch(int index) const;

    void Start() override;

    template <class V>
    void Fields(V& v) {
        v("palette", palette);
        v("spacing", spacing);
        v("selectedScale", selectedScale);
        v("selected", m_selected);
        v("swatches", m_swatches);
    }

private:
    void Bind();
    void ShowSelection();

    int m_selected = 0;
    std::vector<Ref<Button>> m_swatches;
};

}  // namespace engine
