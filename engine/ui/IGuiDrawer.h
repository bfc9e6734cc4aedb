#pragma once
// Implemented by components that draw immediate-mode UI each frame through Gui.
namespace engine {

/// OnGUI runs once per frame for every active, enabled component implementing this, in the UI
/// system's after-frame pass, after the canvases have been put in the draw list (so what it
/// draws lies over them).
class IGuiDrawer {
public:
    virtual ~IGuiDrawer() = default;
    virtual void OnGUI() = 0;
};

}  // namespace engine
