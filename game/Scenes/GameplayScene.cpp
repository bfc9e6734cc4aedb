/*
 * Builds the playable level scene in code: camera, glass box, tray, item templates, HUD and the
 * controller that ties them together. The helpers create one group of objects each and hand back
 * the references that the main builder stores in the controller, the game feel and the level
 * intro. The order matters, because later steps look up earlier objects by name or take their
 * pointers. The controller's object stays inactive from its creation until everything it refers to
 * is in place, and switching it on is the last step before it is returned.
 */
#include "Scenes/GameplayScene.h"

#include "Core/Data/LevelList.h"
#include "Core/Data/ObjectList.h"
#include "Core/Presenter/GameFeel.h"
#include "Core/Presenter/GameplayController.h"
#include "Core/Presenter/LevelIntro.h"
#include "Core/Presenter/RelaxedClock.h"
#include "Core/Presenter/PrefabLibrary.h"
#include "Scenes/ItemTemplates.h"
#include "Scenes/SceneHooks.h"
#include "Scenes/SceneLooks.h"

#include "Core/Presenter/ViewFit.h"
#include "engine/camera/Camera.h"
#include "packages/ExtendedButtons/Assets/Scripts/Listeners/ButtonsListenerBasic.h"
#include "engine/core/Scene.h"
#include "engine/feedback/FeedbackPlayer.h"
#include "engine/feedback/ParticleEffect.h"
#include "engine/feedback/PositionFeedback.h"
#include "engine/feedback/ScalePunchFeedback.h"
#include "engine/feedback/TextFeedback.h"
#include "engine/log/Log.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Meshes.h"
#include "engine/resources/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/HorizontalLayout.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIManager.h"
#include "engine/ui/UiWidgets.h"

namespace trayful {

using engine::GameObject;
using engine::Vec2;
using engine::Vec3;
using engine::Vec4;
using L = GameplayLayout;

namespace {

// Makes the box in three layers: visible walls and floor with colliders, rims that are only drawn,
// and an upper cage that only collides. The origin lies at the centre of the floor's top face, so
// heights elsewhere in the scene count from where the items rest.
GameObject* AddBox(engine::Scene& scene, const SceneLooks& looks) {
    GameObject* box = scene.CreateGameObject("Box");
    auto glass = engine::Material::Transparent(looks.glass, "Box glass");
    glass->tint = 0.35f;
    glass->specular = 0.6f;
    glass->shininess = 120;
    auto floorMat = engine::Material::Lit(looks.floor, "Box floor");
    floorMat->specular = 0.1f;
    floorMat->castShadows = false;  // nothing lies under it
    auto rimMat = engine::Material::Lit(looks.rim, "Box rim");
    // Describes one scaled cube, used for both the walls and the rims. The glass flag is read only
    // in the walls' loop; the rims' loop gives every part rimMat.
    struct Wall {
        const char* name;
        Vec3 center, size;
        bool glass;
    };
    // Thick walls: a falling item moves about 0.25 units a physics step and must not tunnel.
    const float t = 0.2f;
    const float floorT = 1.0f;
    // Walls stand outside the half extents, so the inner space keeps its full size: with t = 0.2
    // the left wall runs from -kBoxHalfX - 0.2 to -kBoxHalfX. The floor is centred at -0.5 and 1
    // thick, which puts its top at y = 0, and it reaches under all four walls.
    const Wall walls[] = {
        {"Floor", {0, -floorT / 2, 0}, {2 * L::kBoxHalfX + 2 * t, floorT, 2 * L::kBoxHalfZ + 2 * t}, false},
        {"Left", {-L::kBoxHalfX - t / 2, L::kBoxHeight / 2, 0}, {t, L::kBoxHeight, 2 * L::kBoxHalfZ}, true},
        {"Right", {L::kBoxHalfX + t / 2, L::kBoxHeight / 2, 0}, {t, L::kBoxHeight, 2 * L::kBoxHalfZ}, true},
        {"Back", {0, L::kBoxHeight / 2, L::kBoxHalfZ + t / 2}, {2 * L::kBoxHalfX, L::kBoxHeight, t}, true},
        {"Front", {0, L::kBoxHeight / 2, -L::kBoxHalfZ - t / 2}, {2 * L::kBoxHalfX, L::kBoxHeight, t}, true},
    };
    // One transform sizes both the collider and the mesh, so what the player sees and what the
    // items hit stay the same shape. All glass walls share one material.
    for (const Wall& w : walls) {
        GameObject* g = box->CreateChild(w.name);
        g->transform.localPosition = w.center;
        g->transform.localScale = w.size;
        g->AddComponent<engine::BoxCollider>();
        g->AddComponent<engine::MeshRenderer>(engine::Meshes::Cube(), w.glass ? glass : floorMat);
    }
    // Opaque edges along the walls' tops and corners, so the box reads without a heavy pane (none
    // along the front top: it would cross the heap).
    const float e = 0.12f, hx = L::kBoxHalfX + t / 2, hz = L::kBoxHalfZ + t / 2;
    // hx and hz run through the middle of the walls, so a rim straddles the glass. The top bars
    // are longer by e so that they fill the corners where they meet instead of leaving a notch.
    const Wall rims[] = {
        {"Rim", {0, L::kBoxHeight, hz}, {2 * hx + e, e, e}, false},
        {"Rim", {-hx, L::kBoxHeight, 0}, {e, e, 2 * hz + e}, false}, {"Rim", {hx, L::kBoxHeight, 0}, {e, e, 2 * hz + e}, false},
        {"Rim", {-hx, L::kBoxHeight / 2, -hz}, {e, L::kBoxHeight, e}, false}, {"Rim", {hx, L::kBoxHeight / 2, -hz}, {e, L::kBoxHeight, e}, false},
        {"Rim", {-hx, L::kBoxHeight / 2, hz}, {e, L::kBoxHeight, e}, false}, {"Rim", {hx, L::kBoxHeight / 2, hz}, {e, L::kBoxHeight, e}, false},
    };
    // Rims get no collider; they stick out past the glass and would otherwise form ledges for
    // items to catch on.
    for (const Wall& w : rims) {
        GameObject* g = box->CreateChild(w.name);
        g->transform.localPosition = w.center;
        g->transform.localScale = w.size;
        g->AddComponent<engine::MeshRenderer>(engine::Meshes::Cube(), rimMat);
    }
    // A lid of invisible colliders keeps blown items inside (the fan pushes upward).
    GameObject* lid = box->CreateChild("Lid");
    // The lid's centre sits exactly at the upper end of the high walls, which are 5.5 tall and
    // start at the box's top. Its lower half therefore overlaps them and leaves no slit. Change
    // 5.5 and 2.75 together, since the second is half of the first.
    lid->transform.localPosition = {0, L::kBoxHeight + 5.5f, 0};
    lid->transform.localScale = {2 * L::kBoxHalfX, t, 2 * L::kBoxHalfZ};
    lid->AddComponent<engine::BoxCollider>();
    for (int side = 0; side < 4; ++side) {
        GameObject* g = box->CreateChild("High wall");
        bool alongX = side < 2;
        // Sides 0 and 1 are left and right, 2 and 3 are front and back; for example side 3 gives
        // alongX = false and sign = 1, the wall at +z.
        float sign = side % 2 ? 1.f : -1.f;
        g->transform.localPosition = alongX ? Vec3(sign * (L::kBoxHalfX + t / 2), L::kBoxHeight + 2.75f, 0)
                                            : Vec3(0, L::kBoxHeight + 2.75f, sign * (L::kBoxHalfZ + t / 2));
        g->transform.localScale = alongX ? Vec3(t, 5.5f, 2 * L::kBoxHalfZ) : Vec3(2 * L::kBoxHalfX, 5.5f, t);
        g->AddComponent<engine::BoxCollider>();
    }
    return box;
}

// Builds the plate and one anchor per slot, and returns the slots in index order, all marked free.
// Each entry points at its anchor, not at the visible pad, so the anchor's position is where an
// item belongs. The names \"Tray\" and \"Plate\" are looked up again by the scene builder.
std::vector<ObjectInPanel> AddTray(engine::Scene& scene, const SceneLooks& looks) {
    GameObject* tray = scene.CreateGameObject("Tray");
    auto plate = engine::Material::Lit(looks.trayPlate, "Tray plate");
    auto slotMat = engine::Material::Lit(looks.traySlot, "Tray slot");
    plate->castShadows = slotMat->castShadows = false;
    GameObject* base = tray->CreateChild("Plate");
    base->transform.localPosition = {0, L::kTrayY - 0.45f, L::kTrayZ};
    base->transform.localScale = {L::kSlots * L::kSlotSpacing + 0.3f, 0.15f, 1.2f};
    base->AddComponent<engine::MeshRenderer>(engine::Meshes::Cube(), plate);
    std::vector<ObjectInPanel> slots;
    for (int i = 0; i < L::kSlots; ++i) {
        GameObject* anchor = tray->CreateChild("Slot " + std::to_string(i));
        // Centres the row on x = 0. With seven slots, for instance, slot 0 would land at -3
        // spacings, slot 3 at 0 and slot 6 at +3. Dividing by 2.f keeps the half step that an even
        // count needs.
        float x = (i - (L::kSlots - 1) / 2.f) * L::kSlotSpacing;
        anchor->transform.localPosition = {x, L::kTrayY, L::kTrayZ};
        GameObject* pad = anchor->CreateChild("Pad");
        pad->transform.localPosition = {0, -0.36f, 0};
        pad->transform.localScale = {0.85f, 0.05f, 0.85f};
        pad->AddComponent<engine::MeshRenderer>(engine::Meshes::Get(engine::MeshShape::Cylinder), slotMat);
        ObjectInPanel slot;
        slot.index = i;
        slot.gameObject = anchor;
        slot.isFree = true;
        slots.push_back(slot);
    }
    return slots;
}

/// The burst where three items meet: screen-space sparks, tinted with the kind's colour per match.
engine::Ref<engine::ParticleEffect> AddMatchBurst(GameObject& canvas) {
    GameObject* go = engine::UiWidgets::CreateElement(canvas, "Match burst");
    auto* burst = go->AddComponent<engine::ParticleEffect>();
    burst->emissionCount = 44;
    burst->lifetime = 0.55f;
    burst->startSpeed = 950;
    burst->gravity = -1500;
    burst->startSize = 34;
    burst->endSize = 4;
    // A fixed seed, so the random sequence starts from the same point in each scene built.
    burst->seed = 7;
    return burst;
}

/// Confetti for a win: four colours raining from the top of the screen.
std::vector<engine::Ref<engine::ParticleEffect>> AddConfetti(GameObject& canvas) {
    const Vec4 colours[] = {{1, 0.35f, 0.4f, 1}, {1, 0.82f, 0.2f, 1}, {0.3f, 0.7f, 1, 1}, {0.4f, 0.85f, 0.45f, 1}};
    std::vector<engine::Ref<engine::ParticleEffect>> out;
    int i = 0;
    for (const Vec4& c : colours) {
        GameObject* go = engine::UiWidgets::CreateElement(canvas, "Confetti " + std::to_string(i));
        // The emitter sits 60 units above the top edge, so pieces start out of view and fall into
        // the screen.
        engine::UiWidgets::RectOf(*go).Place({0.5f, 1}, {0, 60}, {10, 10});
        auto* p = go->AddComponent<engine::ParticleEffect>();
        p->emissionCount = 30;
        p->emissionRate = 40;
        p->duration = 1.6f;
        p->lifetime = 2.4f;
        p->startSpeed = 900;
        p->speedVariation = 0.6f;
        p->directionDegrees = 270;
        p->spreadDegrees = 150;
        p->gravity = -500;
        p->startSize = 26;
        p->endSize = 20;
        p->maxSpin = 720;
        p->startColor = c;
        p->endColor = {c.x, c.y, c.z, 0.6f};
        // Seeds run from 31 to 34, one per colour. Since the four emitters share their position
        // and motion settings, equal seeds would risk laying the colours over each other.
        p->seed = static_cast<uint64_t>(31 + i);
        out.emplace_back(p);
        ++i;
    }
    return out;
}

/// "Great!" and "Combo x3", over the box, under the top bar.
engine::Ref<engine::Text> AddComboText(GameObject& canvas) {
    engine::Text* t = engine::UiWidgets::CreateText(canvas, "Combo", "", 120, {1, 0.56f, 0.1f, 1});
    // The top bar ends 260 units below the upper edge (40 of offset plus 220 of height), so an
    // offset of -430 leaves the text clear of it.
    engine::UiWidgets::RectOf(t->gameObject()).Place({0.5f, 1}, {0, -430}, {900, 170});
    return t;
}

/// The card naming the level's objectives, over the box while the level starts.
void AddStartCard(GameObject& canvas, LevelIntro& intro) {
    engine::Image* card = engine::UiWidgets::CreateImage(canvas, "Start card", {0.98f, 0.96f, 0.92f, 1});
    // The card and its icons do not take pointer hits, so the images themselves do not block what
    // lies beneath them.
    card->raycastTarget = false;
    engine::UiWidgets::RectOf(card->gameObject()).Place({0.5f, 0.5f}, {0, 120}, {900, 400});
    GameObject* row = engine::UiWidgets::CreateElement(card->gameObject(), "Icons");
    engine::UiWidgets::RectOf(*row).Place({0.5f, 1}, {0, -30}, {600, 150});
    auto* layout = row->AddComponent<engine::HorizontalLayout>();
    layout->spacing = 24;
    layout->centered = true;
    for (int i = 0; i < 4; ++i) {
        engine::Image* icon = engine::UiWidgets::CreateImage(*row, "Icon " + std::to_string(i), {1, 1, 1, 1});
        engine::UiWidgets::RectOf(icon->gameObject()).Place({0, 0.5f}, {0, 0}, {150, 150});
        icon->raycastTarget = false;
        intro.cardIcons.emplace_back(icon);
    }
    engine::Text* text = engine::UiWidgets::CreateText(card->gameObject(), "Text", "", 58, {0.16f, 0.16f, 0.22f, 1});
    engine::UiWidgets::RectOf(text->gameObject()).Place({0.5f, 0}, {0, 40}, {840, 200});
    intro.card = &card->gameObject();
    intro.cardText = text;
    card->gameObject().SetActive(false);
}

}  // namespace

// The scene owns all that is created here, including the returned controller, so the caller must
// not delete it. Without ctx.resources the default looks and an empty template library are used
// silently; a load that fails is logged and building goes on in the same way.
GameplayController* BuildGameplayScene(engine::Scene& scene, const GameContext& ctx) {
    GameObject* camGo = scene.CreateGameObject("Main Camera");
    camGo->tag = "MainCamera";
    // At a pitch of 50 degrees the centre of the view meets floor level about 13.5 / tan 50 = 11.3
    // units ahead, near z = -1.2, slightly to the front of the box's middle.
    camGo->transform.localPosition = {0, 13.5f, -12.5f};
    camGo->transform.SetEulerAngles({50, 0, 0});
    auto* cam = camGo->AddComponent<engine::Camera>();
    cam->fieldOfView = 50;
    SceneLooks looks;
    if (ctx.resources) {
        if (auto* authored = ctx.resources->LoadPath<SceneLooks>("Prefabs/SceneLooks"))
            looks = *authored;
        else
            engine::Log::Error("gameplay scene: the scene looks 'Prefabs/SceneLooks' could not be loaded");
    }
    cam->backgroundColor = looks.background;
    // The scene's own pointer listener: the launch-time one lives only in the first scene.
    auto* listener = scene.CreateGameObject("ButtonsListener")->AddComponent<ExtendedButtons::ButtonsListenerBasic>();
    listener->button3DCamera = cam;
    // Only the item layer's bit is set, so a ray can pass the box's glass, which is not put on
    // that layer here, and reach the items behind it.
    listener->layerMask = 1u << kItemLayer;
    listener->maxDistance = 100;

    GameObject* box = AddBox(scene, looks);
    std::vector<ObjectInPanel> slots = AddTray(scene, looks);
    auto* viewFit = camGo->AddComponent<ViewFit>();
    viewFit->camera = cam;
    // Needs AddTray to have run, because the plate is found by name; if the tray is absent,
    // viewFit->plate is left unset.
    if (GameObject* tray = scene.FindRoot("Tray")) viewFit->plate = tray->FindChild("Plate");

    // Item templates, kept inactive, and their icons.
    GameObject* templates = scene.CreateGameObject("Templates");
    auto* library = templates->AddComponent<PrefabLibrary>();
    if (ctx.resources) {
        if (auto* list = ctx.resources->LoadPath<ItemTemplateList>("Prefabs/ItemTemplates"))
            BuildItemTemplates(*list, *templates, *library, ctx.renderer);
        else
            engine::Log::Error("gameplay scene: the item templates 'Prefabs/ItemTemplates' could not be loaded");
    }

    GameObject* spawn = scene.CreateGameObject("spawnpoint");
    spawn->transform.localPosition = {0, L::kSpawnHeight, 0};
    // The area is 1 unit smaller than the box's inside in both directions, which keeps a margin of
    // half a unit to each wall.
    spawn->AddComponent<engine::BoxCollider>()->size = {2 * L::kBoxHalfX - 1.0f, 0.5f, 2 * L::kBoxHalfZ - 1.0f};

    GameObject* particlesAt = scene.CreateGameObject("Match particles");
    GameObject* holder = scene.CreateGameObject("holdercube");
    holder->transform.localPosition = {0, L::kBoxHeight + 0.5f, 0};
    holder->transform.localScale = {1.2f, 1.2f, 1.2f};
    holder->AddComponent<engine::MeshRenderer>(engine::Meshes::Get(engine::MeshShape::Star),
                                               engine::Material::Lit({1.0f, 0.82f, 0.2f, 1}, "Trophy"));
    holder->SetActive(false);

    std::vector<engine::Ref<GameObject>> fanPoints;
    // The points lie half a unit below the floor's top face, four around the middle and one in it,
    // so a push directed away from them drives items upward.
    const Vec3 fanAt[] = {{-1.8f, -0.5f, -1.8f}, {1.8f, -0.5f, -1.8f}, {-1.8f, -0.5f, 1.8f}, {1.8f, -0.5f, 1.8f}, {0, -0.5f, 0}};
    GameObject* fans = scene.CreateGameObject("Explosion points");
    for (const Vec3& p : fanAt) {
        GameObject* g = fans->CreateChild("Explosion point");
        g->transform.localPosition = p;
        fanPoints.emplace_back(g);
    }

    // HUD.
    GameObject* canvas = engine::UiWidgets::CreateCanvas(scene, "HUD", 0);
    canvas->tag = "HUDTop";
    GameObject* top = engine::UiWidgets::CreateElement(*canvas, "Top bar");
    engine::UiWidgets::RectOf(*top).SetAnchors({0, 1}, {1, 1});
    engine::UiWidgets::RectOf(*top).pivot = {0.5f, 1};
    engine::UiWidgets::RectOf(*top).anchoredPosition = {0, -40};
    // The anchors stretch across the canvas, so sizeDelta.x is a difference from its width: -60
    // leaves 30 units free on both sides. The height is not stretched, so 220 is its true value.
    engine::UiWidgets::RectOf(*top).sizeDelta = {-60, 220};
    auto* topBg = engine::UiWidgets::CreateImage(*top, "Background", {1, 1, 1, 0.82f});
    topBg->raycastTarget = false;

    GameObject* timerBox = engine::UiWidgets::CreateElement(*top, "Timer");
    // The offset of 190 leaves room for the settings button at the right end: its inset of 20, its
    // width of 150 and a gap of 20.
    engine::UiWidgets::RectOf(*timerBox).Place({1, 0.5f}, {-190, 0}, {250, 150});
    engine::UiWidgets::CreateImage(*timerBox, "Timer background", {0.22f, 0.3f, 0.5f, 1})->raycastTarget = false;
    engine::Text* timerText = engine::UiWidgets::CreateText(*timerBox, "Timer text", "", 84, {1, 1, 1, 1});
    // The controller's own clock text stays out of sight; the player reads m:ss (GameFeel).
    engine::Text* timerValue = engine::UiWidgets::CreateText(*timerBox, "Timer value", "", 84, {1, 1, 1, 1});
    timerValue->gameObject().SetActive(false);
    auto* timerFeedback = timerBox->AddComponent<engine::FeedbackPlayer>();
    auto* timerPunch = timerFeedback->Add<engine::ScalePunchFeedback>();
    // The punch acts on the text the player sees, not on the hidden one, and its player is later
    // passed to GameFeel as timerPulse.
    timerPunch->target = &timerText->gameObject();
    timerPunch->amount = 0.28f;
    timerPunch->duration = 0.3f;

    // Objective widgets: one template kept inactive; each objective is a clone beside it.
    GameObject* objectives = engine::UiWidgets::CreateElement(*top, "Objectives");
    // Objectives get the left 70 percent of the bar, which keeps the row off the timer and
    // settings button at the right.
    engine::UiWidgets::RectOf(*objectives).SetAnchors({0, 0}, {0.7f, 1});
    engine::UiWidgets::RectOf(*objectives).SetOffsets({20, 10}, {0, -10});
    objectives->AddComponent<engine::HorizontalLayout>()->spacing = 16;
    GameObject* tplGo = engine::UiWidgets::CreateElement(*objectives, "Objective");
    engine::UiWidgets::RectOf(*tplGo).Place({0, 0.5f}, {0, 0}, {160, 190});
    auto* tpl = tplGo->AddComponent<TemplateObjective>();
    engine::Image* icon = engine::UiWidgets::CreateImage(*tplGo, "Icon", {1, 1, 1, 1});
    engine::UiWidgets::RectOf(icon->gameObject()).Place({0.5f, 1}, {0, -4}, {124, 124});
    icon->raycastTarget = false;
    // The icon's own pulse when a match of its kind vanishes.
    auto* iconPunch = icon->gameObject().AddComponent<engine::FeedbackPlayer>()->Add<engine::ScalePunchFeedback>();
    iconPunch->amount = 0.4f;
    iconPunch->duration = 0.32f;
    engine::Text* qty = engine::UiWidgets::CreateText(*tplGo, "Quantity", "0", 56, {0.15f, 0.15f, 0.25f, 1});
    engine::UiWidgets::RectOf(qty->gameObject()).Place({0.5f, 0}, {0, 2}, {160, 60});
    auto* tplFeedback = tplGo->AddComponent<engine::FeedbackPlayer>();
    tplFeedback->Add<engine::TextFeedback>()->target = &qty->gameObject();
    tplFeedback->Add<engine::ScalePunchFeedback>()->target = tplGo;
    tpl->quantityText = qty;
    tpl->icon = icon;
    // The template carries its own references to text, icon and feedback, so they must be set
    // before it is cloned.
    tpl->mmfPlayer = tplFeedback;
    tplGo->SetActive(false);

    engine::Button* settings = engine::UiWidgets::CreateButton(*top, "Settings button", "II", {0.22f, 0.3f, 0.5f, 1},
                                                               {1, 1, 1, 1}, 60);
    engine::UiWidgets::RectOf(settings->gameObject()).Place({1, 0.5f}, {-20, 0}, {150, 150});

    // Only the empty strip is made here. AddBoosterBar fills it later, since it needs the
    // controller.
    GameObject* boosterBar = engine::UiWidgets::CreateElement(*canvas, "Boosters");
    engine::UiWidgets::RectOf(*boosterBar).SetAnchors({0, 0}, {1, 0});
    engine::UiWidgets::RectOf(*boosterBar).pivot = {0.5f, 0};
    engine::UiWidgets::RectOf(*boosterBar).anchoredPosition = {0, 40};
    engine::UiWidgets::RectOf(*boosterBar).sizeDelta = {-60, 200};

    // The controller and its scene values.
    GameObject* controllerGo = scene.CreateGameObject("GameplayController");
    // Switched off before the component is added, so that it does not begin work while its fields
    // are still empty. New fields have to be set before the SetActive(true) at the end.
    controllerGo->SetActive(false);
    auto* gc = controllerGo->AddComponent<GameplayController>();
    gc->levelList = LevelList::Get();
    gc->objectList = ObjectList::Get();
    gc->templateObjective = tpl;
    gc->objectInPanel = slots;
    gc->spawnpoint = spawn;
    gc->spawnParticlesPosition = particlesAt;
    gc->holdercube = holder;
    gc->timeWhenMatch = 0.35f;
    gc->timeToLeft = 0.35f;
    // This is the hidden text; the visible timerText goes to GameFeel instead. Swapping them would
    // show the controller's raw clock value.
    gc->_timerText = timerValue;
    gc->explosionTransform = fanPoints;
    gc->testObjects = ctx.testObjects;
    auto* mmf = controllerGo->AddComponent<engine::FeedbackPlayer>();
    mmf->Add<engine::PositionFeedback>();
    gc->objectMmfPlayer = mmf;
    std::vector<engine::Ref<engine::ParticleEffect>> confetti = AddConfetti(*canvas);
    // Must come before confetti is moved into feel below, after which front() would no longer be
    // valid. AddConfetti returns four entries, so a first one exists.
    gc->VictoryParticle = confetti.front();

    engine::Ref<GameplayController> gcRef(gc);
    // The handler keeps a Ref and tests it on each click, so a button that outlives the controller
    // does nothing instead of using a dangling pointer.
    settings->onClick.AddListener([gcRef] {
        if (gcRef) gcRef->OpenSettings();
    });
    AddBoosterBar(scene, *boosterBar, *gc, ctx);

    // Feedback for the player: pops, bursts, combo texts, the last seconds' clock, end sounds.
    GameObject* feelGo = scene.CreateGameObject("Game feel");
    auto* feel = feelGo->AddComponent<GameFeel>();
    feel->controller = gc;
    feel->camera = cam;
    feel->matchBurst = AddMatchBurst(*canvas);
    feel->confetti = std::move(confetti);
    feel->comboText = AddComboText(*canvas);
    feel->timerText = timerText;
    // The name has to match the image created for the timer, because the result of FindChild is
    // used without a null test.
    feel->timerBackground = timerBox->FindChild("Timer background")->GetComponent<engine::Image>();
    feel->timerPulse = timerFeedback;
    // The clock and the intro share the game feel's object and so its active state; both get the
    // same controller, and feel also keeps a link to the clock.
    auto* relaxed = feelGo->AddComponent<RelaxedClock>();
    relaxed->controller = gc;
    feel->relaxed = relaxed;
    auto* intro = feelGo->AddComponent<LevelIntro>();
    intro->controller = gc;
    intro->camera = cam;
    AddStartCard(*canvas, *intro);
    AddGameplayUtilities(scene, *canvas, *box, *gc, ctx);
    // Looked up after the booster bar and the utilities have been added. The child is optional:
    // without one, feel->frost keeps its initial value.
    if (GameObject* frost = timerBox->FindChild("Timer background")->FindChild("Frost")) feel->frost = frost;
    // Keep this last: the controller may start using its fields, the HUD and the helpers above as
    // soon as its object is active.
    controllerGo->SetActive(true);
    return gc;
}

}  // namespace trayful
