#include "Core/Constants/RootConstants.h"
#include "Core/Data/BoosterData.h"
#include "Core/Presenter/BoosterType.h"
#include "Scenes/SceneHooks.h"

#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/render/Material.h"
#include "engine/render/Meshes.h"
#include "engine/render/Renderer.h"
#include "engine/resources/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIManager.h"
#include "engine/ui/UiWidgets.h"

#include <string>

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

GameObject* FindInTree(GameObject& root, std::string_view name) {
    for (size_t i = 0; i < root.childCount(); ++i) {
        GameObject* child = root.GetChild(i);
        if (child->name == name) return child;
        if (GameObject* found = FindInTree(*child, name)) return found;
    }
    return nullptr;
}

void AddBoosterButton(GameObject& bar, const BoosterLook& look, int index, int count, const GameContext& context) {
    engine::Button* button = UiWidgets::CreateButton(bar, look.record, "", look.buttonColor);
    GameObject& go = button->gameObject();
    engine::RectTransform& rect = UiWidgets::RectOf(go);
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
    icon->raycastTarget = false;
    UiWidgets::RectOf(icon->gameObject()).Place({0.5f, 1}, {0, -10}, {120, 120});
    if (!iconTexture) icon->color = look.iconColor;  // no renderer: a plain swatch in the icon's colour
    engine::Text* caption = UiWidgets::CreateText(go, "Caption", look.caption, 34, {0.16f, 0.2f, 0.32f, 1});
    engine::RectTransform& captionRect = UiWidgets::RectOf(caption->gameObject());
    captionRect.SetAnchors({0, 0}, {1, 0});
    captionRect.SetOffsets({4, 6}, {-4, 50});

    auto* type = go.AddComponent<BoosterType>();
    const std::string path = std::string(RootConstants::BoostersPath) + look.record;
    type->boosterData = context.resources ? context.resources->LoadPath<BoosterData>(path) : nullptr;
    if (!type->boosterData) {
        engine::Log::Error("booster bar: the booster '" + path + "' could not be loaded; its button is switched off");
        button->SetInteractable(false);
    }

    engine::Ref<GameObject> self(&go);
    button->onClick.AddListener([self] {
        GameObject* g = self.Get();
        if (!g) return;
        engine::Engine* eng = engine::Engine::TryCurrent();
        if (!eng) return;
        g->transform.localScale = Vec3(kPressedScale, kPressedScale, 1);
        eng->tweens().LocalScale(*g, Vec3(1), kSpringBack);
    });
}

// Frost over the timer while a freeze holds the clock.
void AddFreezeFrost(GameObject& hud) {
    GameObject* timer = FindInTree(hud, "Timer");
    GameObject* background = timer ? timer->FindChild("Timer background") : nullptr;
    engine::Image* backgroundImage = background ? background->GetComponent<engine::Image>() : nullptr;
    auto* ui = engine::UIManager::current();
    if (!backgroundImage || !ui) {
        engine::Log::Error("booster bar: no 'Timer' with a 'Timer background' image under '" + hud.name +
                           "'; the freeze shows no frost");
        return;
    }
    engine::Image* frost = UiWidgets::CreateImage(*background, "Frost", kFrostOverlay);
    frost->raycastTarget = false;
    frost->gameObject().SetActive(false);
    const Vec4 normal = backgroundImage->color;
    engine::Ref<GameObject> frostRef(&frost->gameObject());
    engine::Ref<engine::Image> backgroundRef(backgroundImage);
    auto show = [frostRef, backgroundRef, normal](bool frozen) {
        if (GameObject* f = frostRef.Get()) f->SetActive(frozen);
        if (engine::Image* b = backgroundRef.Get()) b->color = frozen ? kFrostBackground : normal;
    };
    ui->Subscribe("Boosters", "FreezeOn", [show](const engine::Signal&) { show(true); }, frost->gameObject().Handle());
    ui->Subscribe("Boosters", "FreezeOff", [show](const engine::Signal&) { show(false); }, frost->gameObject().Handle());
}

}  // namespace

void AddBoosterBar(engine::Scene&, GameObject& bar, GameplayController&, const GameContext& context) {
    const int count = static_cast<int>(std::size(kLooks));
    for (int i = 0; i < count; ++i) AddBoosterButton(bar, kLooks[i], i, count, context);
    if (GameObject* hud = bar.parent()) AddFreezeFrost(*hud);
}

}  // namespace trayful
