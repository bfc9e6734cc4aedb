/*
 * Keeps the screen's size, density, safe area and pending resolution request in one static record
 * that the getters read. SetResolution notes a request and, with no engine or a headless one,
 * applies it immediately; otherwise the visible size stays as it was and the request waits to be
 * read and cleared. SetVirtual changes the facts directly and leaves any request alone.
 */
#include "engine/camera/Screen.h"

#include "engine/app/Engine.h"
#include "engine/log/Log.h"

#include <algorithm>
#include <string>

namespace engine {

namespace {
struct ScreenFacts {
    int width = 1080;
    int height = 1920;
    float dpi = 420;
    Rect safeArea{0, 0, 1080, 1920};
    bool fullScreen = true;
    bool requested = false;
    int requestedWidth = 0;
    int requestedHeight = 0;
    bool requestedFullScreen = false;
    bool ignoreRequests = false;
};

ScreenFacts& Facts() {
    static ScreenFacts facts;
    return facts;
}

// Each far edge is clamped no lower than its near edge, so sizes never go negative. On a 1080-wide
// screen, x -50 with width 1180 becomes 0 and 1080, while x 1200 with width 100 becomes 1080 and
// 0.
Rect ClipToScreen(Rect r, int w, int h) {
    float x0 = std::clamp(r.x, 0.f, float(w)), y0 = std::clamp(r.y, 0.f, float(h));
    float x1 = std::clamp(r.x + r.width, x0, float(w)), y1 = std::clamp(r.y + r.height, y0, float(h));
    return Rect{x0, y0, x1 - x0, y1 - y0};
}
}  // namespace

int Screen::width() { return Facts().width; }
int Screen::height() { return Facts().height; }
float Screen::dpi() { return Facts().dpi; }
Rect Screen::safeArea() { return Facts().safeArea; }
bool Screen::fullScreen() { return Facts().fullScreen; }

void Screen::SetResolution(int w, int h, bool fullscreen) {
    if (w < 1 || h < 1) {
        Log::Error("Screen.SetResolution: " + std::to_string(w) + "x" + std::to_string(h) + " is not a usable size");
        return;
    }
    ScreenFacts& f = Facts();
    // Unusable sizes are reported even while requests are ignored, as the size check comes first.
    if (f.ignoreRequests) return;
    f.requested = true;
    f.requestedWidth = w;
    f.requestedHeight = h;
    f.requestedFullScreen = fullscreen;
    Engine* e = Engine::TryCurrent();
    if (!e || e->headless()) {
        // A virtual screen has nothing to negotiate with: the request takes effect as made.
        f.width = w;
        f.height = h;
        f.safeArea = Rect{0, 0, float(w), float(h)};
        f.fullScreen = fullscreen;
    }
}

bool Screen::HasResolutionRequest() { return Facts().requested; }
Vec2 Screen::RequestedResolution() {
    const ScreenFacts& f = Facts();
    return f.requested ? Vec2(float(f.requestedWidth), float(f.requestedHeight)) : Vec2(0, 0);
}
bool Screen::RequestedFullScreen() { return Facts().requested && Facts().requestedFullScreen; }
// The requested numbers remain stored, but the getters test the flag and report none.
void Screen::ClearResolutionRequest() { Facts().requested = false; }
void Screen::IgnoreResolutionRequests(bool ignore) {
    Facts().ignoreRequests = ignore;
    // A request already waiting is dropped too, not just later ones.
    if (ignore) Facts().requested = false;
}

void Screen::SetVirtual(int w, int h, float dpi, std::optional<Rect> safe) {
    // Written as !(dpi > 0) so that NaN is rejected along with zero and negatives.
    if (w < 1 || h < 1 || !(dpi > 0)) {
        Log::Error("Screen.SetVirtual: " + std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(dpi) +
                " dpi is not a usable screen");
        return;
    }
    ScreenFacts& f = Facts();
    f.width = w;
    f.height = h;
    f.dpi = dpi;
    f.safeArea = safe ? ClipToScreen(*safe, w, h) : Rect{0, 0, float(w), float(h)};
}

// Also forgets a pending request and the ignore setting.
void Screen::Reset() { Facts() = ScreenFacts{}; }

}  // namespace engine
