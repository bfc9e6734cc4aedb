#pragma once
// The colours of the gameplay scene around the items: sky, the box's floor, glass and rim, the
// tray. Authored in Assets/Prefabs/SceneLooks.json, where game/tools/check_palette.py reads the
// floor colour to check every item kind against it.
#include "engine/core/Math.h"
#include "engine/resources/Asset.h"
#include "engine/serial/MathJson.h"

namespace trayful {

class SceneLooks : public engine::Asset {
public:
    engine::Vec4 background{0.55f, 0.72f, 0.93f, 1};
    engine::Vec4 floor{0.16f, 0.18f, 0.32f, 1};
    engine::Vec4 glass{0.75f, 0.88f, 1.0f, 0.06f};  ///< straight alpha
    engine::Vec4 rim{0.93f, 0.95f, 1.0f, 1};        ///< the opaque edges of the box
    engine::Vec4 trayPlate{0.98f, 0.93f, 0.82f, 1};
    engine::Vec4 traySlot{0.93f, 0.84f, 0.70f, 1};

    template <class V>
    void Fields(V& v) {
        v("background", background);
        v("floor", floor);
        v("glass", glass);
        v("rim", rim);
        v("trayPlate", trayPlate);
        v("traySlot", traySlot);
    }
};

}  // namespace trayful
