/*
 * Computes a canvas's scale, walks its subtree in drawing order and lists the root canvases across
 * the loaded scenes. A walk starts from RootFrame(), which carries the screen rectangle and scale,
 * and derives each child's frame from its parent's. Drawing and hit testing can share this one
 * traversal, so the order of visits is part of the contract.
 */
#include "engine/ui/Canvas.h"

#include "engine/app/Engine.h"
#include "engine/camera/Screen.h"
#include "engine/core/GameObject.h"

#include <algorithm>
#include <cmath>

namespace engine {

float Canvas::ScaleFor(Vec2 screen, Vec2 reference, float match) {
    // The logarithms below need positive ratios, so an empty screen or reference size falls back
    // to scale 1.
    if (screen.x <= 0 || screen.y <= 0 || reference.x <= 0 || reference.y <= 0) return 1;
    match = std::clamp(match, 0.f, 1.f);
    float logWidth = std::log2(screen.x / reference.x);
    float logHeight = std::log2(screen.y / reference.y);
    // Reference 1080x1920 on a 1080x2400 screen: the logs are 0 and about 0.32, so match 0.5 gives
    // 2^0.16, about 1.12; match 0 gives 1 and match 1 gives 1.25.
    return std::exp2(logWidth + (logHeight - logWidth) * match);
}

Rect Canvas::ScreenRect() {
    return {0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
}

float Canvas::scaleFactor() const {
    float base = 1;
    if (scaleMode == CanvasScaleMode::ScaleWithScreenSize) {
        Rect s = ScreenRect();
        base = ScaleFor({s.width, s.height}, referenceResolution, matchWidthOrHeight);
    }
    return base * scaleMultiplier;
}

bool Canvas::isRootCanvas() const {
    for (GameObject* g = gameObject().parent(); g; g = g->parent())
        if (g->GetComponent<Canvas>()) return false;
    return true;
}

RectFrame Canvas::RootFrame() const {
    RectFrame f;
    f.layout = ScreenRect();
    f.canvasScale = scaleFactor();
    return f;
}

namespace {

void WalkChildren(GameObject& parent, const RectFrame& parentFrame,
                  const std::function<void(GameObject&, const RectFrame&)>& fn) {
    for (size_t i = 0; i < parent.childCount(); ++i) {
        GameObject& child = *parent.GetChild(i);
        // The object's own flag is enough here, because Walk checked the root's ancestors and
        // inactive parents are never descended into.
        if (!child.activeSelf()) continue;
        RectFrame frame = RectTransform::ChildFrame(parentFrame, child);
        // The parent is visited before its children, and siblings by index, so a later visit lies
        // on top of an earlier one.
        fn(child, frame);
        WalkChildren(child, frame, fn);
    }
}

}  // namespace

void Canvas::Walk(const std::function<void(GameObject&, const RectFrame&)>& fn) const {
    GameObject& root = gameObject();
    if (!root.activeInHierarchy()) return;
    RectFrame frame = RootFrame();
    fn(root, frame);
    WalkChildren(root, frame, fn);
}

namespace {
// The canvases of the active subtree in walk order, without going below an object that has a
// canvas: every canvas under it has one above and is no root.
void CollectRootCanvases(const GameObject& g, std::vector<Canvas*>& out) {
    if (!g.activeSelf()) return;
    bool hasCanvas = false;
    for (auto& c : g.components())
        if (auto* canvas = dynamic_cast<Canvas*>(c.get())) {
            hasCanvas = true;
            if (canvas->enabled()) out.push_back(canvas);
        }
    // A disabled canvas also stops the descent: it isn't listed itself, and canvases below it are
    // still nested, not roots.
    if (hasCanvas) return;
    for (size_t i = 0; i < g.childCount(); ++i) CollectRootCanvases(*g.GetChild(i), out);
}
}  // namespace

std::vector<Canvas*> Canvas::RootCanvasesInDrawOrder(const Engine& engine) {
    std::vector<Canvas*> roots;
    RootCanvasesInDrawOrder(engine, roots);
    return roots;
}

void Canvas::RootCanvasesInDrawOrder(const Engine& engine, std::vector<Canvas*>& roots) {
    roots.clear();
    engine.scenes().ForEachLoadedScene([&](const Scene& s) {
        for (auto& root : s.roots()) CollectRootCanvases(*root, roots);
    });
    // Compares sortingOrder alone; the stable sort then leaves equal canvases in scene and
    // hierarchy order.
    auto byOrder = [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; };
    // Usually already in order; stable_sort takes a buffer from the heap.
    if (!std::is_sorted(roots.begin(), roots.end(), byOrder)) std::stable_sort(roots.begin(), roots.end(), byOrder);
}

}  // namespace engine
