#pragma once
// The game window: an SDL2 window with an OpenGL 3.3 core context (through libepoxy), its event
// pump, and presentation. Shared by the renderer that draws into it and the input source that
// reads it; it closes when the last owner lets go. Main thread only.
#include "engine/core/Math.h"
#include "engine/input/KeyCode.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

struct WindowOptions {
    bool hidden = false;     ///< no visible window (off-screen rendering; still needs a display)
    bool resizable = true;
    bool vsync = true;       ///< silently off where the driver cannot
    /// Follow the game's resolution requests (Screen::SetResolution). Off: the size asked for at
    /// opening stays (an image of a given size, a size the user chose); the requests are dropped.
    bool followResolutionRequests = true;
};

/// One input change the window saw, in arrival order. Positions are pixels, origin bottom-left.
struct WindowInputEvent {
    enum class Kind { Key, Pointer, PointerMove, ReleaseAll } kind = Kind::Key;
    KeyCode key = KeyCode::None;
    bool down = false;
    Vec2 position{0, 0};
};

class Window {
public:
    /// Opens a window of width x height pixels with a current GL 3.3 core context. Also sets the
    /// Screen (size, dpi). nullptr with *error = "window: <why>" (no display, no GL 3.3...).
    static std::shared_ptr<Window> Open(int width, int height, const std::string& title, std::string* error = nullptr,
                                        const WindowOptions& options = {});
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    /// Handles pending window events: input (queued for TakeInputEvents), close requests
    /// (engine::Application::RequestQuit), resizes (Screen::SetVirtual) and the Screen's
    /// pending resolution requests. A full-screen request becomes a window of the requested
    /// shape that fits the display (never larger than requested).
    void PollEvents();
    /// The input changes seen since the last call, oldest first.
    std::vector<WindowInputEvent> TakeInputEvents();
    /// Shows the back buffer.
    void Present();
    /// Makes this window's GL context current on the calling thread.
    void MakeCurrent();

    /// Drawable size, pixels.
    int width() const;
    int height() const;
    float dpi() const;
    /// True once the window was asked to close (the quit request is also made to Application).
    bool closeRequested() const;
    /// False while the window has lost the keyboard focus or is minimised (the application is in
    /// the background); true again once it is back. Follows the events PollEvents has read.
    bool inForeground() const;
    /// GL_RENDERER and GL_VERSION of the context, e.g. "llvmpipe (LLVM 15.0.6, 256 bits) / 4.5 (Core Profile) Mesa 22.3.6".
    const std::string& glDescription() const;

    /// Translates a pointer position in window coordinates (points, origin top-left) to pixels
    /// with the origin at the bottom-left.
    Vec2 WindowPointToPixels(float x, float y) const;

private:
    struct Impl;
    explicit Window(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace engine
