/*
 * Opens an SDL window with an OpenGL 3.3 core context and turns SDL's events into a queue of
 * engine input events. Open fills an Impl step by step, and the Impl's destructor undoes whatever
 * was reached, on failure as well as at the end. PollEvents fills the queue, tracks focus and
 * close state and applies pending resolution requests; TakeInputEvents then empties the queue.
 * Sizes and pointer positions are in drawable pixels, with pointers measured from the bottom-left,
 * and Screen is told of each new size.
 */
#include "engine/render/Window.h"

#include "engine/camera/Screen.h"
#include "engine/log/Log.h"
#include "engine/platform/ApplicationInfo.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

KeyCode MapKey(SDL_Keycode k) {
    // Works by offset, so both SDL's codes and KeyCode must run consecutively through each range:
    // SDLK_c is 2 past SDLK_a and maps to A + 2.
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (k - SDLK_F1));
    switch (k) {
        case SDLK_ESCAPE: return KeyCode::Escape;
        case SDLK_SPACE: return KeyCode::Space;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return KeyCode::Return;
        case SDLK_BACKSPACE: return KeyCode::Backspace;
        case SDLK_TAB: return KeyCode::Tab;
        case SDLK_UP: return KeyCode::UpArrow;
        case SDLK_DOWN: return KeyCode::DownArrow;
        case SDLK_LEFT: return KeyCode::LeftArrow;
        case SDLK_RIGHT: return KeyCode::RightArrow;
        case SDLK_LSHIFT: return KeyCode::LeftShift;
        case SDLK_LCTRL: return KeyCode::LeftControl;
        // PollEvents drops keys that map to None, the right-hand Shift and Control among them.
        default: return KeyCode::None;
    }
}

/// The largest size of the requested shape, no larger than requested, that fits the usable
/// part of the window's display (less a margin for the window's frame).
Vec2 FitToDisplay(SDL_Window* window, Vec2 requested) {
    SDL_Rect usable{0, 0, 0, 0};
    int display = SDL_GetWindowDisplayIndex(window);
    // With no usable display information the request passes through unscaled.
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w < 1 || usable.h < 1) return requested;
    const float margin = 0.95f;
    // One factor for both sides keeps the shape, and the cap of 1 keeps it from growing. A
    // 1000x2000 request on a usable area of 1600x1000 gets min(1, 1.52, 0.475) and ends near
    // 475x950.
    float scale = std::min({1.0f, margin * float(usable.w) / requested.x, margin * float(usable.h) / requested.y});
    return Vec2(std::max(1.0f, std::floor(requested.x * scale)), std::max(1.0f, std::floor(requested.y * scale)));
}

}  // namespace

struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool closeRequested = false;
    bool focusLost = false;
    bool minimised = false;
    float dpi = 96;
    std::string glDescription;
    std::vector<WindowInputEvent> events;
    // Means something only while fingerDown is true.
    SDL_FingerID primaryFinger = 0;
    bool fingerDown = false;
    // Kept from the options so that the destructor knows whether to undo the ignoring that Open
    // switched on in Screen.
    bool followResolutionRequests = true;

    // Releases in reverse order of creation: context, window, video subsystem. The null checks
    // matter because Open can give up before either handle exists.
    ~Impl() {
        if (!followResolutionRequests) Screen::IgnoreResolutionRequests(false);
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // The last user of SDL gone: a full shutdown also releases what SDL set up beside its
        // subsystems (its D-Bus connection, for one).
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }
    void Drawable(int& w, int& h) const {
        // With high-DPI displays this can be larger than the window size SDL reports. The minimum
        // of 1 keeps callers from dividing by zero or sizing a buffer at nothing.
        SDL_GL_GetDrawableSize(window, &w, &h);
        w = std::max(w, 1);
        h = std::max(h, 1);
    }
    void UpdateScreen() {
        int w, h;
        Drawable(w, h);
        Screen::SetVirtual(w, h, dpi);
    }
};

Window::Window(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
// Defined here because unique_ptr needs the complete Impl to destroy it.
Window::~Window() = default;

std::shared_ptr<Window> Window::Open(int width, int height, const std::string& title, std::string* error, const WindowOptions& options) {
    // Returning through here destroys impl once it exists. The reason is turned into a string
    // before that, so the cleanup cannot overwrite SDL's error text.
    auto fail = [&](const std::string& why) -> std::shared_ptr<Window> {
        if (error) *error = "window: " + why;
        return nullptr;
    };
    if (width < 1 || height < 1) return fail("size " + std::to_string(width) + "x" + std::to_string(height) + " is not positive");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(std::string("no video (") + SDL_GetError() + ")");
    // Created only after the subsystem has started, so that the SDL_QuitSubSystem in its
    // destructor always has a matching start.
    auto impl = std::make_unique<Impl>();
    impl->followResolutionRequests = options.followResolutionRequests;
    if (!options.followResolutionRequests) Screen::IgnoreResolutionRequests(true);
    // SDL reads these attributes when it creates the window and the context, so they must be set
    // before both. The reset clears what an earlier window may have left.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The renderer draws into its own multisampled framebuffer and blits the result here, so the
    // window itself needs neither depth nor samples.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    impl->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!impl->window) return fail(std::string("cannot create the window (") + SDL_GetError() + ")");
    impl->context = SDL_GL_CreateContext(impl->window);
    if (!impl->context) return fail(std::string("no OpenGL 3.3 core context (") + SDL_GetError() + ")");
    SDL_GL_MakeCurrent(impl->window, impl->context);
    // epoxy reports 3.3 as 33, and it can only ask once the context is current.
    if (epoxy_gl_version() < 33) return fail("OpenGL " + std::to_string(epoxy_gl_version()) + " is older than 3.3");
    if (options.vsync && SDL_GL_SetSwapInterval(1) != 0) SDL_GL_SetSwapInterval(0);  // not every driver can wait
    if (!options.vsync) SDL_GL_SetSwapInterval(0);
    auto str = [](GLenum e) {
        const GLubyte* s = glGetString(e);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
    };
    impl->glDescription = str(GL_RENDERER) + " / " + str(GL_VERSION);
    float ddpi = 0;
    int display = SDL_GetWindowDisplayIndex(impl->window);
    // If the display gives no density, the default of 96 stays.
    if (display >= 0 && SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) == 0 && ddpi > 0) impl->dpi = ddpi;
    Application::SetDpi(impl->dpi);
    // Needs both the window and the final dpi, so it comes after them.
    impl->UpdateScreen();
    return std::shared_ptr<Window>(new Window(std::move(impl)));
}

void Window::PollEvents() {
    Impl& w = *m_impl;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                // Closing is only a request: the window stays open until its owner lets go of it.
                w.closeRequested = true;
                Application::RequestQuit();
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    w.closeRequested = true;
                    Application::RequestQuit();
                } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    w.UpdateScreen();
                } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    w.focusLost = true;
                    // Once focus is gone, key releases go to another window, and held keys would
                    // seem stuck without this.
                    w.events.push_back({WindowInputEvent::Kind::ReleaseAll});
                } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                    w.focusLost = false;
                } else if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
                    w.minimised = true;
                } else if (e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_MAXIMIZED) {
                    w.minimised = false;
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                // Held keys send repeated down events; only real presses and releases go on.
                if (e.key.repeat) break;
                KeyCode k = MapKey(e.key.keysym.sym);
                if (k != KeyCode::None) w.events.push_back({WindowInputEvent::Kind::Key, k, e.type == SDL_KEYDOWN});
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                // SDL also reports touches as mouse events under this id. The finger cases below
                // handle them, so taking both would count each touch twice.
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
                w.events.push_back({WindowInputEvent::Kind::Pointer, KeyCode::None, e.type == SDL_MOUSEBUTTONDOWN,
                                    WindowPointToPixels(float(e.button.x), float(e.button.y))});
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                w.events.push_back({WindowInputEvent::Kind::PointerMove, KeyCode::None, false,
                                    WindowPointToPixels(float(e.motion.x), float(e.motion.y))});
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERUP:
            case SDL_FINGERMOTION: {
                // The first finger down is the primary pointer until it lifts.
                if (e.type == SDL_FINGERDOWN && !w.fingerDown) {
                    w.fingerDown = true;
                    w.primaryFinger = e.tfinger.fingerId;
                } else if (!w.fingerDown || e.tfinger.fingerId != w.primaryFinger) {
                    break;
                }
                int dw, dh;
                w.Drawable(dw, dh);
                // Touch positions run from 0 to 1 with y downwards, so y is flipped: (0.5, 0.25)
                // on 800x600 becomes (400, 450).
                Vec2 p(e.tfinger.x * float(dw), (1 - e.tfinger.y) * float(dh));
                if (e.type == SDL_FINGERMOTION) {
                    w.events.push_back({WindowInputEvent::Kind::PointerMove, KeyCode::None, false, p});
                } else {
                    bool down = e.type == SDL_FINGERDOWN;
                    if (!down) w.fingerDown = false;
                    w.events.push_back({WindowInputEvent::Kind::Pointer, KeyCode::None, down, p});
                }
                break;
            }
            default:
                break;
        }
    }
    if (Screen::HasResolutionRequest()) {
        Vec2 size = Screen::RequestedResolution();
        if (Screen::RequestedFullScreen()) {
            // A desktop is not a phone: taking over the display (which a bare X server may crop,
            // misplacing every click) gives way to a window of the asked shape that fits it.
            size = FitToDisplay(w.window, size);
            SDL_SetWindowSize(w.window, int(size.x), int(size.y));
            SDL_SetWindowPosition(w.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        } else {
            SDL_SetWindowFullscreen(w.window, 0);
            SDL_SetWindowSize(w.window, int(size.x), int(size.y));
        }
        // Without this the same request would be applied again at each poll, undoing later
        // resizing by the user.
        Screen::ClearResolutionRequest();
        // Updates Screen at once, as the matching size event is not read until the next poll.
        w.UpdateScreen();
    }
}

std::vector<WindowInputEvent> Window::TakeInputEvents() {
    std::vector<WindowInputEvent> out;
    // The swap leaves the queue empty, so each event is handed out once.
    out.swap(m_impl->events);
    return out;
}

void Window::Present() { SDL_GL_SwapWindow(m_impl->window); }

void Window::MakeCurrent() {
    // Skips the switch when this context is already current on the calling thread.
    if (SDL_GL_GetCurrentContext() != m_impl->context) SDL_GL_MakeCurrent(m_impl->window, m_impl->context);
}

int Window::width() const {
    int w, h;
    m_impl->Drawable(w, h);
    return w;
}

int Window::height() const {
    int w, h;
    m_impl->Drawable(w, h);
    return h;
}

float Window::dpi() const { return m_impl->dpi; }
bool Window::closeRequested() const { return m_impl->closeRequested; }
// The two flags are cleared by different events, so a restored window counts as in front only once
// it also has focus.
bool Window::inForeground() const { return !m_impl->focusLost && !m_impl->minimised; }
const std::string& Window::glDescription() const { return m_impl->glDescription; }

// Converts SDL's window coordinates, which start at the top-left, to drawable pixels from the
// bottom-left. For a 400x300 window with an 800x600 drawable, (100, 50) becomes (200, 600 - 1 -
// 100) = (200, 499). Points below the bottom edge are held at y = 0, while x is not clamped.
Vec2 Window::WindowPointToPixels(float x, float y) const {
    int ww = 1, wh = 1, dw, dh;
    SDL_GetWindowSize(m_impl->window, &ww, &wh);
    m_impl->Drawable(dw, dh);
    float sx = float(dw) / float(std::max(ww, 1)), sy = float(dh) / float(std::max(wh, 1));
    return Vec2(x * sx, std::max(0.0f, float(dh) - 1 - y * sy));
}

}  // namespace engine
