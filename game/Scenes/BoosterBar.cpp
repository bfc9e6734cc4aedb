/*
 * Builds the row of booster buttons and the frost that covers the timer during a freeze.
 * AddBoosterBar puts one BoosterCharges on the bar, gives it a notice plate on the bar's parent,
 * then makes a button for each row of kLooks and registers that button's widgets with it. The
 * frost works apart from the buttons: it listens for the FreezeOn and FreezeOff signals and
 * recolours the timer. The timer is looked up by name, so it has to exist under the parent before
 * the bar is added.
 */
#include "Core/Constants/RootConstants.h"
#include "Core/Data/BoosterData.h"
#include "Core/Presenter/BoosterCharges.h"
#include "Core/Presenter/BoosterType.h"
#include "Core/Presenter/GameplayController.h"
#include "Scenes/SceneHooks.h"

#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/render/Material.h"
#include "engine/render/Meshes.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/resources/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIManager.h"
#include "engine/ui/UiWidgets.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>
#include <utility>

namespace trayful {

using engine::GameObject;
using engine::UiWidgets;
using engine::Vec2;
using engine::Vec3;
using engine::Vec4;

namespace {

// The bar's authored look: one button per booster record, left to right.
struct BoosterLook {
    const char* record;  ///< file name under the booster folder; also the button's object name
    const char* caption;
    engine::MeshShape icon;
    Vec4 iconColor;
    Vec4 buttonColor;
};

// Row order is screen order, and the count is taken from the array, so an added row makes the
// others move closer together. The record name must match an asset under the booster path, or the
// button is switched off.
constexpr BoosterLook kLooks[] = {
    {"Fan", "Fan", engine::MeshShape::Cross, {0.62f, 0.80f, 0.95f, 1}, {0.90f, 0.95f, 1.00f, 1}},
    {"Freeze", "Freeze", engine::MeshShape::Star, {0.55f, 0.88f, 1.00f, 1}, {0.86f, 0.95f, 1.00f, 1}},
    {"Magnet", "Magnet", engine::MeshShape::Crescent, {0.90f, 0.25f, 0.25f, 1}, {1.00f, 0.91f, 0.90f, 1}},
    {"Undo", "Undo", engine::MeshShape::Torus, {1.00f, 0.70f, 0.20f, 1}, {1.00f, 0.95f, 0.86f, 1}},
};

constexpr float kButtonSize = 184;     // reference units; the bar is 200 high
constexpr float kPressedScale = 0.88f; // a click squeezes the button, which springs back
constexpr float kSpringBack = 0.18f;   // seconds

const Vec4 kFrostBackground{0.42f, 0.72f, 0.93f, 1};
const Vec4 kFrostOverlay{0.85f, 0.96f, 1.0f, 0.45f};
// Dark ink on the pale frost: the clock stays readable (contrast about 9:1).
const Vec4 kFrostInk{0.07f, 0.16f, 0.32f, 1};

/// A white disc on transparent pixels (tinted by its Image).
std::shared_ptr<engine::Texture> RoundTexture() {
    const int n = 64;
    std::vector<uint8_t> pixels(n * n * 4, 255);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Distance from the pixel's centre to the disc's centre. Alpha falls from full to zero
            // over the last pixel of the radius: 31 or less gives 255, 31.5 gives 127, and 32 or
            // more gives 0, which smooths the rim.
            const float d = std::hypot(x + 0.5f - n / 2.f, y + 0.5f - n / 2.f);
            pixels[static_cast<size_t>((y * n + x) * 4 + 3)] = static_cast<uint8_t>(std::clamp(n / 2.f - d, 0.f, 1.f) * 255);
        }
    return engine::Texture::FromPixels(n, n, std::move(pixels));
}

// Searches depth first: a child's whole subtree is searched before its next sibling, and the first
// match wins. The root's own name is not tested, and the answer is null when nothing matches.
GameObject* FindInTree(GameObject& root, std::string_view name) {
    for (size_t i = 0; i < root.childCount(); ++i) {
        GameObject* child = root.GetChild(i);
        if (child->name == name) return child;
        if (GameObject* found = FindInTree(*child, name)) return found;
    }
    return nullptr;
}

void AddBoosterButton(GameObject& bar, const BoosterLook& look, int index, int count, const GameContext& context,
                      BoosterCharges& charges, const std::shared_ptr<engine::Texture>& disc) {
    engine::Button* button = UiWidgets::CreateButton(bar, look.record, "", look.buttonColor);
    GameObject& go = button->gameObject();
    engine::RectTransform& rect = UiWidgets::RectOf(go);
    // The middle of this button's equal share of the bar: with four buttons the anchors are at
    // 0.125, 0.375, 0.625 and 0.875, so the spacing follows the bar's width while the button size
    // stays fixed.
    const float along = (static_cast<float>(index) + 0.5f) / static_cast<float>(count);
    rect.SetAnchors({along, 0.5f}, {along, 0.5f});
    rect.pivot = {0.5f, 0.5f};
    rect.anchoredPosition = {0, 0};
    rect.sizeDelta = {kButtonSize, kButtonSize};
    button->colors.highlighted = {0.95f, 0.97f, 1.0f, 1};
    button->colors.pressed = {0.66f, 0.72f, 0.84f, 1};
    button->colors.disabled = {0.7f, 0.7f, 0.7f, 0.5f};

    std::shared_ptr<engine::Texture> iconTexture;
    if (context.renderer) {
        auto material = engine::Material::Lit(look.iconColor, std::string(look.caption) + " booster icon");
        iconTexture = engine::RenderMeshIcon(*context.renderer, *engine::Meshes::Get(look.icon), *material, 128);
    }
    engine::Image* icon = UiWidgets::CreateImage(go, "Icon", {1, 1, 1, 1}, iconTexture);
    // The icon lies on top of the button, so it must not take pointer hits meant for the button;
    // the badge is set the same way.
    icon->raycastTarget = false;
    UiWidgets::RectOf(icon->gameObject()).Place({0.5f, 1}, {0, -10}, {120, 120});
    if (!iconTexture) icon->color = look.iconColor;  // no renderer: a plain swatch in the icon's colour
    engine::Text* caption = UiWidgets::CreateText(go, "Caption", look.caption, 34, {0.16f, 0.2f, 0.32f, 1});
    engine::RectTransform& captionRect = UiWidgets::RectOf(caption->gameObject());
    // Stretched along the button's bottom edge: 4 units in from each side and from 6 to 50 units
    // up, which makes a strip 176 by 44 on a 184 unit button.
    captionRect.SetAnchors({0, 0}, {1, 0});
    captionRect.SetOffsets({4, 6}, {-4, 50});

    // The uses left, on a round badge at the top right corner (hidden while unlimited).
    engine::Image* badge = UiWidgets::CreateImage(go, "Charges", {0.93f, 0.3f, 0.3f, 1}, disc);
    badge->raycastTarget = false;
    UiWidgets::RectOf(badge->gameObject()).Place({1, 1}, {14, 14}, {70, 70});
    engine::Text* left = UiWidgets::CreateText(badge->gameObject(), "Count", "", 42, {1, 1, 1, 1});
    // The resting colours are passed along with the widgets, taken here while the button still has
    // its authored look.
    charges.AddView({.booster = look.record,
                     .face = button->gameObject().GetComponent<engine::Image>(),
                     .icon = icon,
                     .caption = caption,
                     .badge = &badge->gameObject(),
                     .count = left,
                     .faceColor = look.buttonColor,
                     .captionColor = caption->color});

    auto* type = go.AddComponent<BoosterType>();
    type->charges = &charges;
    const std::string path = std::string(RootConstants::BoostersPath) + look.record;
    // Without a resource database the record is null too, and it ends in the same logged,
    // switched-off button as a failed load.
    type->boosterData = context.resources ? context.resources->LoadPath<BoosterData>(path) : nullptr;
    if (!type->boosterData) {
        engine::Log::Error("booster bar: the booster '" + path + "' could not be loaded; its button is switched off");
        button->SetInteractable(false);
    }

    // The listener holds a Ref and checks it on each click, so a click that arrives after the
    // object is gone does nothing.
    engine::Ref<GameObject> self(&go);
    button->onClick.AddListener([self] {
        GameObject* g = self.Get();
        if (!g) return;
        // The scale is set outright rather than multiplied, so quick repeated clicks each start
        // from 0.88 and do not shrink the button further.
        g->transform.localScale = Vec3(kPressedScale, kPressedScale, 1);
        g->scene().engine().tweens().LocalScale(*g, Vec3(1), kSpringBack);
    });
}

// Frost over the timer while a freeze holds the clock.
void AddFreezeFrost(GameObject& hud) {
    GameObject* timer = FindInTree(hud, "Timer");
    GameObject* background = timer ? timer->FindChild("Timer background") : nullptr;
    engine::Image* backgroundImage = background ? background->GetComponent<engine::Image>() : nullptr;
    auto* ui = engine::UIManager::current();
    // Without the background image or the UI manager nothing is subscribed, and the clock keeps
    // its normal look. A missing timer text is tolerated: the frost then recolours the background
    // alone.
    if (!backgroundImage || !ui) {
        engine::Log::Error("booster bar: no 'Timer' with a 'Timer background' image under '" + hud.name +
                           "'; the freeze shows no frost");
        return;
    }
    engine::Image* frost = UiWidgets::CreateImage(*background, "Frost", kFrostOverlay);
    frost->raycastTarget = false;
    // Hidden before the signals are subscribed, because the frost's active flag also serves as the
    // record of whether the clock is frozen.
    frost->gameObject().SetActive(false);
    const Vec4 normal = backgroundImage->color;
    GameObject* textGo = timer->FindChild("Timer text");
    engine::Text* text = textGo ? textGo->GetComponent<engine::Text>() : nullptr;
    engine::Ref<GameObject> frostRef(&frost->gameObject());
    engine::Ref<engine::Image> backgroundRef(backgroundImage);
    engine::Ref<engine::Text> textRef(text);
    // The colours the clock had before the frost (the last seconds' warning colours included).
    auto before = std::make_shared<std::pair<Vec4, Vec4>>(normal, text ? text->color : Vec4(1));
    // Each subscription below keeps its own copy of this lambda. The saved colours sit behind a
    // shared pointer so that the copy handling FreezeOff restores what the copy handling FreezeOn
    // stored.
    auto show = [frostRef, backgroundRef, textRef, before](bool frozen) {
        GameObject* f = frostRef.Get();
        // A repeated signal changes nothing. Without this check a second FreezeOn would store the
        // frost colours as the ones to restore, and the clock would stay blue after the freeze.
        if (f && f->activeSelf() == frozen) return;
        engine::Image* b = backgroundRef.Get();
        engine::Text* t = textRef.Get();
        if (frozen) {
            if (b) before->first = b->color;
            if (t) before->second = t->color;
        }
        if (f) f->SetActive(frozen);
        if (b) b->color = frozen ? kFrostBackground : before->first;
        if (t) t->color = frozen ? kFrostInk : before->second;
    };
    ui->Subscribe("Boosters", "FreezeOn", [show](const engine::Signal&) { show(true); }, frost->gameObject().Handle());
    ui->Subscribe("Boosters", "FreezeOff", [show](const engine::Signal&) { show(false); }, frost->gameObject().Handle());
}

}  // namespace

void AddBoosterBar(engine::Scene&, GameObject& bar, GameplayController& controller, const GameContext& context) {
    auto* charges = bar.AddComponent<BoosterCharges>();
    charges->controller = &controller;
    // The notice and the frost both live on the bar's parent; a bar without one still gets its
    // buttons, but neither of these.
    if (GameObject* hud = bar.parent()) {
        // A refused tap is explained just over the bar.
        engine::Image* plate = UiWidgets::CreateImage(*hud, "Booster notice", {0.12f, 0.14f, 0.24f, 0.88f});
        plate->raycastTarget = false;
        UiWidgets::RectOf(plate->gameObject()).Place({0.5f, 0}, {0, 270}, {900, 90});
        charges->noticeRoot = &plate->gameObject();
        charges->notice = UiWidgets::CreateText(plate->gameObject(), "Text", "", 50, {1, 1, 1, 1});
    }
    const int count = static_cast<int>(std::size(kLooks));
    // Made once and shared by the badges of all the buttons.
    const auto disc = RoundTexture();
    for (int i = 0; i < count; ++i) AddBoosterButton(bar, kLooks[i], i, count, context, *charges, disc);
    if (GameObject* hud = bar.parent()) AddFreezeFrost(*hud);
}

}  // namespace trayful
