/*
 * Builds UI object trees in code, each helper adding to a simpler one: an element is a child with
 * a RectTransform, images and texts are elements with a graphic, and a button is an image with a
 * Button and usually a label. Elements start out filling their parent, so another placement is set
 * afterwards through RectOf. The panel popup is put together this way, its layout worked out from
 * the sizes in PanelDef.
 */
#include "engine/ui/UiWidgets.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Popup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace engine {

RectTransform& UiWidgets::RectOf(GameObject& element) {
    if (auto* rt = element.GetComponent<RectTransform>()) return *rt;
    return *element.AddComponent<RectTransform>();
}

GameObject* UiWidgets::CreateCanvas(Scene& scene, std::string name, int sortingOrder) {
    GameObject* root = scene.CreateGameObject(std::move(name));
    root->AddComponent<RectTransform>()->Stretch();
    root->AddComponent<Canvas>()->sortingOrder = sortingOrder;
    return root;
}

GameObject* UiWidgets::CreateElement(GameObject& parent, std::string name) {
    GameObject* g = parent.CreateChild(std::move(name));
    g->AddComponent<RectTransform>()->Stretch();
    return g;
}

Image* UiWidgets::CreateImage(GameObject& parent, std::string name, Vec4 color, std::shared_ptr<Texture> texture) {
    GameObject* g = CreateElement(parent, std::move(name));
    auto* image = g->AddComponent<Image>();
    image->color = color;
    image->texture = std::move(texture);
    return image;
}

Text* UiWidgets::CreateText(GameObject& parent, std::string name, std::string text, float fontSize, Vec4 color,
                            TextAnchor alignment) {
    GameObject* g = CreateElement(parent, std::move(name));
    auto* t = g->AddComponent<Text>();
    t->text = std::move(text);
    t->fontSize = fontSize;
    t->color = color;
    t->alignment = alignment;
    return t;
}

Button* UiWidgets::CreateButton(GameObject& parent, std::string name, std::string label, Vec4 color, Vec4 textColor,
                                float fontSize) {
    Image* image = CreateImage(parent, std::move(name), color);
    GameObject& g = image->gameObject();
    auto* button = g.AddComponent<Button>();
    button->targetGraphic = image;
    // An empty label makes no "Label" child at all, so code that looks the child up must allow for
    // its absence.
    if (!label.empty()) CreateText(g, "Label", std::move(label), fontSize, textColor);
    return button;
}

GameObject* UiWidgets::CreatePanelPopup(GameObject& canvasRoot, std::string name, const PanelDef& def) {
    GameObject* root = CreateElement(canvasRoot, std::move(name));
    root->AddComponent<Popup>();
    if (def.dimBackground) CreateImage(*root, "Dim", def.dimColor);

    GameObject* panel = &CreateImage(*root, "Panel", def.panelColor)->gameObject();
    RectOf(*panel).Place({0.5f, 0.5f}, {0, 0}, def.size);

    const float pad = def.padding;
    // The title row is twice the font size high: 128 units for the default 64.
    const float titleHeight = def.titleSize * 2;
    if (!def.title.empty()) {
        Text* title = CreateText(*panel, "Title", def.title, def.titleSize, def.titleColor);
        RectTransform& r = RectOf(title->gameObject());
        // Both anchors lie on the panel's top edge, so vertical offsets are negative going down.
        // With the defaults the title runs from -168 to -40.
        r.SetAnchors({0, 1}, {1, 1});
        r.SetOffsets({pad, -pad - titleHeight}, {-pad, -pad});
    }
    Text* body = CreateText(*panel, "Body", def.body, def.bodySize, def.bodyColor);
    RectTransform& bodyRect = RectOf(body->gameObject());
    // The body takes what the title and button rows leave. With the defaults and a title, top is
    // 40 + 128 = 168 and bottom is 80 + 150 = 230, leaving 322 of the panel's 720 units. The
    // doubled padding is one gap below the buttons and one above them.
    float top = def.title.empty() ? pad : pad + titleHeight;
    float bottom = def.buttons.empty() ? pad : 2 * pad + def.buttonHeight;
    bodyRect.Stretch({pad, bottom}, {-pad, -top});

    const size_t n = def.buttons.size();
    for (size_t i = 0; i < n; ++i) {
        // labels may be shorter than buttons; the object name then serves as the text. An empty
        // string at a valid index counts as given and leaves the button without text.
        const std::string& label = i < def.labels.size() ? def.labels[i] : def.buttons[i];
        Button* b = CreateButton(*panel, def.buttons[i], label, def.buttonColor, def.buttonTextColor, def.buttonTextSize);
        RectTransform& r = RectOf(b->gameObject());
        // Equal shares of the bottom row, padded between and at the ends.
        float from = static_cast<float>(i) / static_cast<float>(n);
        float to = static_cast<float>(i + 1) / static_cast<float>(n);
        r.SetAnchors({from, 0}, {to, 0});
        // Inner sides get half the padding, so neighbours stand one full padding apart. Two
        // buttons on an 880 wide panel span 40 to 420 and 460 to 840.
        r.SetOffsets({i == 0 ? pad : pad / 2, pad}, {i + 1 == n ? -pad : -pad / 2, pad + def.buttonHeight});
    }
    // The lookup goes by object name, not by label text. Without buttons, mainButton keeps the
    // value Popup gave it.
    if (n > 0) root->GetComponent<Popup>()->mainButton = panel->FindChild(def.buttons.front())->GetComponent<Button>();
    return root;
}

}  // namespace engine
