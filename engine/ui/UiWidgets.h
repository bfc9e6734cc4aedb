#pragma once
// Helpers that build common UI in code: canvases, images, texts, buttons and panel popups.
#include "engine/core/Math.h"
#include "engine/ui/UiDrawList.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

class Button;
class GameObject;
class Image;
class Popup;
class RectTransform;
class Scene;
class Text;
class Texture;

/// A panel popup: an optional dimmer over the whole screen (it stops taps reaching the game),
/// a centred panel with a title on top, a body text and a row of buttons along the bottom.
/// Sizes are reference units.
struct PanelDef {
    std::string title;
    std::string body;
    /// Object names of the buttons, left to right; each also labels its button unless labels
    /// gives another text at the same index. The first is the popup's main button.
    std::vector<std::string> buttons{"OK"};
    std::vector<std::string> labels;
    Vec2 size{880, 720};
    bool dimBackground = true;
    Vec4 dimColor{0, 0, 0, 0.6f};
    Vec4 panelColor{0.98f, 0.96f, 0.92f, 1};
    Vec4 titleColor{0.16f, 0.16f, 0.22f, 1};
    Vec4 bodyColor{0.25f, 0.25f, 0.3f, 1};
    Vec4 buttonColor{0.29f, 0.62f, 0.95f, 1};
    Vec4 buttonTextColor{1, 1, 1, 1};
    float titleSize = 64;
    float bodySize = 42;
    float buttonTextSize = 46;
    float buttonHeight = 150;
    float padding = 40;
};

class UiWidgets {
public:
    /// A root object filling the screen with a Canvas (reference 1080 x 1920, match 0.5).
    static GameObject* CreateCanvas(Scene& scene, std::string name, int sortingOrder = 0);
    /// A child element with a RectTransform that fills its parent.
    static GameObject* CreateElement(GameObject& parent, std::string name);
    static Image* CreateImage(GameObject& parent, std::string name, Vec4 color = {1, 1, 1, 1},
                              std::shared_ptr<Texture> texture = nullptr);
    static Text* CreateText(GameObject& parent, std::string name, std::string text, float fontSize = 40,
                            Vec4 color = {1, 1, 1, 1}, TextAnchor alignment = TextAnchor::MiddleCenter);
    /// An Image (the tint target) with a Button and a "Label" Text child filling it.
    static Button* CreateButton(GameObject& parent, std::string name, std::string label, Vec4 color = {1, 1, 1, 1},
                                Vec4 textColor = {0, 0, 0, 1}, float fontSize = 44);
    /// Builds a panel popup under canvasRoot: root object named name with a Popup component,
    /// children "Dim", "Panel" with "Title", "Body" and the buttons. Returns the popup's root.
    static GameObject* CreatePanelPopup(GameObject& canvasRoot, std::string name, const PanelDef& def);
    /// The element's RectTransform (added when missing).
    static RectTransform& RectOf(GameObject& element);
};

}  // namespace engine
