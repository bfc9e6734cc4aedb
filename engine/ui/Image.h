#pragma once
// A coloured, optionally textured rectangle filling its element.
#include "engine/ui/Graphic.h"

#include <memory>

namespace engine {

class Texture;  // engine/render/Texture.h

class Image : public Graphic {
    ENGINE_COMPONENT(Image)
public:
    /// Null: a plain coloured rectangle. Shared with whoever else draws it.
    std::shared_ptr<Texture> texture;

    void AppendDrawCommands(UiDrawList& list, const RectFrame& frame) const override;

    template <class V>
    void Fields(V& v) {
        v("color", color);
        v("raycastTarget", raycastTarget);
    }
};

}  // namespace engine
