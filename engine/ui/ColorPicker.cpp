/*
 * Keeps a row of buttons matching the palette, where a swatch's position in m_swatches is its
 * palette index. Rebuild() creates the buttons, Bind() connects their clicks to Select(), and
 * ShowSelection() scales them to show m_selected. Start() reuses swatches that are already present
 * and otherwise builds them.
 */
#include "engine/ui/ColorPicker.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/log/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiWidgets.h"

namespace engine {

Vec4 ColorPicker::selectedColor() const {
    if (m_selected < 0 || m_selected >= static_cast<int>(palette.size())) return {1, 1, 1, 1};
    return palette[static_cast<size_t>(m_selected)];
}

Button* ColorPicker::swatch(int index) const {
    if (index < 0 || index >= static_cast<int>(m_swatches.size())) return nullptr;
    return m_swatches[static_cast<size_t>(index)].Get();
}

bool ColorPicker::Select(int index) {
    if (index < 0 || index >= static_cast<int>(palette.size())) {
        Log::Error("ColorPicker '" + gameObject().name + "': no swatch " + std::to_string(index) + " (palette has " +
                   std::to_string(palette.size()) + ")");
        return false;
    }
    Vec4 before = selectedColor();
    m_selected = index;
    ShowSelection();
    // Compares colours, not indices: moving between two swatches of equal colour moves the
    // enlargement but raises no event.
    if (selectedColor() != before) onColorChanged.Invoke(selectedColor());
    return true;
}

void ColorPicker::SetPalette(std::vector<Vec4> colours) {
    palette = std::move(colours);
    // Clamped before Rebuild(), which draws the selection: index 7 with a new palette of three
    // becomes 2, and an empty palette gives 0.
    if (m_selected >= static_cast<int>(palette.size())) m_selected = palette.empty() ? 0 : static_cast<int>(palette.size()) - 1;
    Rebuild();
}

void ColorPicker::Start() {
    // A new picker has no swatches against a filled palette, so it rebuilds; one missing button
    // also forces a full rebuild.
    bool intact = m_swatches.size() == palette.size();
    for (auto& s : m_swatches) intact = intact && !s.IsEmpty();
    if (intact) {
        Bind();  // a clone: its swatches came along, their listeners did not
        ShowSelection();
    } else {
        Rebuild();
    }
}

void ColorPicker::Rebuild() {
    for (auto& s : m_swatches)
        if (Button* b = s.Get()) Destroy(&b->gameObject());
    m_swatches.clear();
    const size_t n = palette.size();
    for (size_t i = 0; i < n; ++i) {
        Button* b = UiWidgets::CreateButton(gameObject(), "Swatch" + std::to_string(i), "", palette[i]);
        RectTransform& r = UiWidgets::RectOf(b->gameObject());
        // Each swatch gets an equal share of the width: of 8, index 2 spans 0.25 to 0.375.
        // Insetting both sides by half the spacing leaves a full 16 units between neighbours and 8
        // at the outer edges.
        float from = static_cast<float>(i) / static_cast<float>(n);
        float to = static_cast<float>(i + 1) / static_cast<float>(n);
        r.SetAnchors({from, 0}, {to, 1});
        r.SetOffsets({spacing / 2, 0}, {-spacing / 2, 0});
        m_swatches.push_back(b);
    }
    Bind();
    ShowSelection();
}

void ColorPicker::Bind() {
    // The listener holds a handle instead of this, so a click arriving after the picker is gone
    // resolves to nothing and is ignored.
    ObjectHandle self = Handle();
    for (size_t i = 0; i < m_swatches.size(); ++i) {
        Button* b = m_swatches[i].Get();
        if (!b) continue;
        int index = static_cast<int>(i);
        b->onClick.AddListener([self, index] {
            if (auto* picker = dynamic_cast<ColorPicker*>(ObjectRegistry::Resolve(self))) picker->Select(index);
        });
    }
}

void ColorPicker::ShowSelection() {
    for (size_t i = 0; i < m_swatches.size(); ++i) {
        Button* b = m_swatches[i].Get();
        if (!b) continue;
        float s = static_cast<int>(i) == m_selected ? selectedScale : 1.f;
        b->gameObject().transform.localScale = {s, s, 1};
    }
}

}  // namespace engine
