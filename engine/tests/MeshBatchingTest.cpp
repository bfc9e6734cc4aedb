// Grouping of the scene into draw calls, checked through the null renderer (headless).
#include "TestScene.h"

#include "engine/camera/Camera.h"
#include "engine/camera/Screen.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/log/Log.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Meshes.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/Texture.h"
#include "engine/ui/UiDrawList.h"

#include <gtest/gtest.h>

#include <functional>

namespace engine {
namespace {

// A typical test fills the scene through Item or BuildTray, runs one or more engine frames and
// reads the draw list and statistics that the renderer kept from the last one. SetUp puts a
// NullRenderer, a UiFrame and a tagged main camera into the engine that the base fixture supplies,
// so the base SetUp has to run first. Changes to materials, transforms, layers or lighting reach
// the statistics with the next eng.Step(), so a check on them must follow a step. Two tests do
// without the fixture: one counts UI draw calls from bare lists, the other uses a NullRenderer
// directly.
struct MeshBatching : enginetest::SceneFixture {
    // These are plain pointers to objects handed over to the engine or created in the scene. SetUp
    // assigns them anew for each test, and nothing here may delete them.
    NullRenderer* renderer = nullptr;
    UiFrame* ui = nullptr;
    Camera* camera = nullptr;

    void SetUp() override {
        SceneFixture::SetUp();
        // Screen is reached without an object, so its state is shared between tests. Resetting it
        // here and in TearDown keeps one test's screen from leaking into the next.
        Screen::Reset();
        // Ownership moves into the engine with the unique_ptr. The downcast holds because the
        // object passed in is itself a NullRenderer.
        renderer = static_cast<NullRenderer*>(&InstallRenderer(eng, std::make_unique<NullRenderer>()));
        ui = &eng.SetService(std::make_unique<UiFrame>());
        GameObject* cam = scene->CreateGameObject("Main Camera");
        cam->tag = "MainCamera";
        cam->transform.localPosition = Vec3(0, 10, -10);
        camera = cam->AddComponent<Camera>();
    }
    void TearDown() override { Screen::Reset(); }

    // Mesh and material may be null, which the filtering test uses to make items that must not be
    // drawn. The returned pointer lets a caller change the item before the next step.
    GameObject* Item(const std::shared_ptr<Mesh>& mesh, const std::shared_ptr<Material>& material, Vec3 at) {
        GameObject* go = scene->CreateGameObject("item");
        go->transform.localPosition = at;
        go->AddComponent<MeshRenderer>(mesh, material);
        return go;
    }

    // The game's worst case: 300 items of 24 kinds in a glass box, under a HUD.
    void BuildTray() {
        std::vector<std::shared_ptr<Material>> kinds;
        // One material object per kind: grouping goes by material, so making one per item would
        // split the groups.
        for (int k = 0; k < 24; ++k) kinds.push_back(Material::Lit(Vec4(k / 24.0f, 0.5f, 1 - k / 24.0f, 1)));
        // Mesh and material use the same i % 24, so a shape always meets the same material and 24
        // pairs result. As 300 = 12 * 24 + 12, the first 12 kinds get 13 items and the rest get
        // 12. Positions fill rows of 20, so item 299 lands at x = 19, z = 14.
        for (int i = 0; i < 300; ++i)
            Item(Meshes::Get(Meshes::All()[size_t(i % 24)]), kinds[size_t(i % 24)], Vec3(i % 20, 0, i / 20));
        // The glass box is the 301st instance and the only transparent one.
        Item(Meshes::Cube(), Material::Transparent(Vec4(0.8f, 0.9f, 1, 0.25f)), Vec3(10, 0, 7))->transform.localScale = Vec3(22, 4, 16);
        auto icon = Texture::Solid(8, 8, Vec4(1));
        auto add = [&](UiDrawCommand c) { ui->list().Add(std::move(c)); };
        add({.rect = {0, 1800, 1080, 120}, .color = {0, 0, 0, 0.5f}});  // top bar
        add({.kind = UiDrawCommand::Kind::Text, .rect = {20, 1800, 300, 120}, .text = "Level 12"});
        add({.kind = UiDrawCommand::Kind::Text, .rect = {760, 1800, 300, 120}, .text = "01:59"});
        // The order of the commands matters here. Icons have a texture of their own while text and
        // plain rects share the atlas, so each switch between the two starts a new UI draw call.
        for (int i = 0; i < 3; ++i) {  // objectives: icon, then count
            add({.rect = {300.0f + 150 * i, 1810, 90, 90}, .texture = icon});
            add({.kind = UiDrawCommand::Kind::Text, .rect = {300.0f + 150 * i, 1790, 90, 40}, .text = "x3", .fontSize = 24});
        }
        for (int i = 0; i < 4; ++i) {  // booster buttons
            add({.rect = {60.0f + 250 * i, 40, 200, 200}, .color = {1, 0.8f, 0.2f, 1}});
            add({.rect = {80.0f + 250 * i, 60, 160, 160}, .texture = icon});
        }
    }
};

TEST_F(MeshBatching, ThreeHundredItemsOfTwentyFourKindsWithAHudStayUnderFiftyDrawCalls) {
    BuildTray();
    eng.Step();
    const FrameStats& s = renderer->lastFrameStats();
    EXPECT_EQ(s.instances, 301);
    EXPECT_EQ(renderer->lastList().opaque().size(), 24u);
    EXPECT_EQ(renderer->lastList().transparent().size(), 1u);
    // One shadow pass for all casters, 24 instanced groups, the box's two passes, and the HUD:
    // bar and texts, 3 x (icon, text), then 4 x (button, icon) where the first button joins the
    // text before it.
    EXPECT_EQ(UiDrawCallCount(ui->list()), 1 + 6 + 7);
    // This adds up to 41: shadow pass, opaque groups, the box drawn twice, and 14 calls for the
    // HUD.
    EXPECT_EQ(s.drawCalls, 1 + 24 + 2 + 14);
    EXPECT_LE(s.drawCalls, 50);
    // Each of the 24 kinds is drawn at least 12 times, and half of them 13 times. The box and the
    // shadow pass add further triangles, hence strictly more than 12 of each shape.
    size_t tris = 0;
    for (MeshShape shape : Meshes::All()) tris += Meshes::Get(shape)->triangleCount();
    EXPECT_GT(s.triangles, int(tris * 12));
}

TEST_F(MeshBatching, GroupsByMeshAndMaterialAndSwappingAMaterialMovesOneItem) {
    auto red = Material::Lit(Vec4(1, 0, 0, 1));
    auto highlight = Material::Lit(Vec4(1, 1, 0, 1));
    std::vector<GameObject*> items;
    // Ten stars share one mesh and one material and so form one group. The heart below has the
    // same material but another mesh, which is enough for a second group.
    for (int i = 0; i < 10; ++i) items.push_back(Item(Meshes::Get(MeshShape::Star), red, Vec3(i, 0, 0)));
    Item(Meshes::Get(MeshShape::Heart), red, Vec3(0, 0, 5));
    eng.Step();
    ASSERT_EQ(renderer->lastList().opaque().size(), 2u);
    EXPECT_EQ(renderer->lastList().opaque()[0].models.size(), 10u);

    // Only this item's material pointer changes; the shared red material is untouched. The star
    // group drops from 10 to 9, the highlighted star forms a group of one and the heart keeps its
    // own, which makes three.
    items[3]->GetComponent<MeshRenderer>()->material = highlight;
    eng.Step();
    ASSERT_EQ(renderer->lastList().opaque().size(), 3u);
    EXPECT_EQ(renderer->lastList().opaque()[0].models.size(), 9u);
    EXPECT_EQ(renderer->lastFrameStats().drawCalls, 3 + 1) << "three groups and the shadow pass";
    EXPECT_EQ(renderer->lastFrameStats().instances, 11);
    renderer->lighting.shadows = false;
    eng.Step();
    EXPECT_EQ(renderer->lastFrameStats().drawCalls, 3) << "no shadow pass without shadows";
}

TEST_F(MeshBatching, TheShadowMapIsDrawnAgainOnlyWhenACasterOrTheLightMoved) {
    auto red = Material::Lit(Vec4(1, 0, 0, 1));
    auto noShadow = Material::Lit(Vec4(0, 1, 0, 1));
    // The flag sits on the material, so it applies to whatever uses it. The floor stays visible
    // but is left out of the shadow map.
    noShadow->castShadows = false;
    GameObject* star = Item(Meshes::Get(MeshShape::Star), red, Vec3(0));
    Item(Meshes::Get(MeshShape::Star), red, Vec3(2, 0, 0));
    GameObject* floor = Item(Meshes::Cube(), noShadow, Vec3(0, -1, 0));
    // The two stars make one group and the floor the other. The lambda below subtracts this
    // number, so it gives the shadow calls only while the scene keeps exactly two groups.
    const int groups = 2;
    // Draw calls of the shadow pass in the next frame.
    auto shadowCalls = [&] {
        eng.Step();
        return renderer->lastFrameStats().drawCalls - groups;
    };
    EXPECT_EQ(shadowCalls(), 1) << "the first frame draws the map";
    // Two stars cast, and each adds one shadow proxy to the triangle count rather than its full
    // mesh. The floor adds none.
    EXPECT_EQ(renderer->lastFrameStats().triangles, renderer->lastList().triangleCount() + 2 * ShadowProxyTriangleCount());
    EXPECT_EQ(shadowCalls(), 0) << "nothing moved: last frame's map serves";
    EXPECT_EQ(renderer->lastFrameStats().triangles, renderer->lastList().triangleCount());

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // The changes pile up, since no case undoes the one before it. Each leaves the group count at
    // two: the added star has the same mesh and material as the others, so it joins their group. A
    // shift of just 0.0001 must already cause a redraw.
    const Case cases[] = {
        {"a caster moved a hair", [&] { star->transform.localPosition.x += 1e-4f; }},
        {"a caster turned", [&] { star->transform.localRotation = glm::angleAxis(0.3f, Vec3(0, 1, 0)); }},
        {"a caster grew", [&] { star->transform.localScale = Vec3(1.5f); }},
        {"a caster joined its group", [&] { Item(Meshes::Get(MeshShape::Star), red, Vec3(-2, 0, 0)); }},
        {"a lit surface that casts nothing widened the light's fit", [&] { floor->transform.localScale = Vec3(8, 1, 8); }},
        {"the light turned", [&] { renderer->lighting.direction = glm::normalize(Vec3(0.2f, -1, 0.1f)); }},
        {"the map's size changed", [&] { renderer->lighting.shadowMapSize = 512; }},
    };
    for (const Case& c : cases) {
        c.change();
        EXPECT_EQ(shadowCalls(), 1) << c.what;
        // The second step shows that the change is noted once and that the map is then reused, not
        // redrawn for good.
        EXPECT_EQ(shadowCalls(), 0) << c.what << ", then nothing";
    }
    renderer->lighting.shadows = false;
    EXPECT_EQ(shadowCalls(), 0) << "no shadows";
    renderer->lighting.shadows = true;
    // Nothing has moved since the last map was drawn, yet turning shadows back on must not bring
    // the old map back.
    EXPECT_EQ(shadowCalls(), 1) << "shadows back on: the map is drawn anew";
    star->GetComponent<MeshRenderer>()->material = noShadow;  // the star leaves the casting group
    // The star with the new material can join neither the red stars nor the floor, which has
    // another mesh. With three groups shadowCalls would be off by one, so the total is checked
    // directly.
    eng.Step();
    EXPECT_EQ(renderer->lastFrameStats().drawCalls, 3 + 1) << "three groups now, and the map without the star";
}

TEST_F(MeshBatching, DrawsOnlyActiveEnabledRenderersWithMeshAndMaterialInTheCameraLayers) {
    auto m = Material::Unlit(Vec4(1));
    GameObject* shown = Item(Meshes::Cube(), m, {});
    GameObject* inactive = Item(Meshes::Cube(), m, {});
    inactive->SetActive(false);
    // Here the component is switched off while its object stays active, unlike the item above,
    // whose whole object is inactive.
    Item(Meshes::Cube(), m, {})->GetComponent<MeshRenderer>()->SetEnabled(false);
    Item(Meshes::Cube(), nullptr, {});
    Item(nullptr, m, {});
    GameObject* parent = scene->CreateGameObject("parent");
    GameObject* child = Item(Meshes::Cube(), m, {});
    // The child's own active flag is never cleared; it disappears only because its parent is
    // inactive.
    child->SetParent(parent);
    parent->SetActive(false);
    GameObject* hiddenLayer = Item(Meshes::Cube(), m, {});
    hiddenLayer->SetLayer(5);
    // The mask has one bit per layer, and clearing bit 5 hides layer 5 alone.
    camera->cullingMask = ~(1u << 5);
    eng.Step();
    EXPECT_EQ(renderer->lastFrameStats().instances, 1);
    EXPECT_TRUE(shown->GetComponent<MeshRenderer>()->visible());

    camera->cullingMask = 0xFFFFFFFFu;
    parent->SetActive(true);
    eng.Step();
    // The first item, the child of the reactivated parent and the item on layer 5 now count. The
    // inactive, disabled, material-less and mesh-less items stay out.
    EXPECT_EQ(renderer->lastFrameStats().instances, 3);
}

TEST_F(MeshBatching, TransparentDrawsComeAfterOpaqueFarthestFirst) {
    auto glass = Material::Transparent(Vec4(1, 1, 1, 0.3f));
    auto tinted = Material::Transparent(Vec4(1, 0, 0, 0.3f));
    // Items are added out of depth order, so the expected result can't come from insertion order.
    // Along z they lie 5, 40 and 20 units from the camera, which must give tinted cube, sphere,
    // glass cube.
    Item(Meshes::Cube(), glass, Vec3(0, 10, -5));    // nearest to the camera at (0,10,-10)
    Item(Meshes::Cube(), tinted, Vec3(0, 0, 30));    // farthest
    Item(Meshes::Sphere(), glass, Vec3(0, 0, 10));   // between
    Item(Meshes::Cube(), Material::Lit(Vec4(1)), Vec3(0, 0, 0));
    eng.Step();
    const auto& t = renderer->lastList().transparent();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].material, tinted.get());
    EXPECT_EQ(t[1].mesh, Meshes::Sphere().get());
    EXPECT_EQ(t[2].mesh, Meshes::Cube().get());
    EXPECT_EQ(t[2].material, glass.get());
    EXPECT_EQ(renderer->lastFrameStats().drawCalls, 1 + 3 * 2 + 1) << "the opaque cube, three glass groups twice, one shadow pass";
}

TEST_F(MeshBatching, NeighbouringTransparentItemsOfOneKindShareADrawAndQueuesOrderGroups) {
    auto glass = Material::Transparent(Vec4(1, 1, 1, 0.3f));
    // All four cubes share mesh and material, and nothing of another kind lies between them in
    // depth. They can therefore be merged without breaking the farthest-first order.
    for (int i = 0; i < 4; ++i) Item(Meshes::Cube(), glass, Vec3(0, 0, 10 + i));
    auto early = Material::Lit(Vec4(1));
    early->renderQueue = RenderQueue::Background;
    // The sphere is added before the background cube, so the cube can come first only through its
    // lower render queue.
    Item(Meshes::Sphere(), Material::Lit(Vec4(1)), {});
    Item(Meshes::Cube(), early, {});
    eng.Step();
    ASSERT_EQ(renderer->lastList().transparent().size(), 1u);
    EXPECT_EQ(renderer->lastList().transparent()[0].models.size(), 4u);
    ASSERT_EQ(renderer->lastList().opaque().size(), 2u);
    EXPECT_EQ(renderer->lastList().opaque()[0].material, early.get()) << "lower queues draw first";
}

TEST_F(MeshBatching, MirroredItemsGetTheirOwnGroup) {
    auto m = Material::Lit(Vec4(1));
    Item(Meshes::Cube(), m, {});
    // A negative scale on one axis turns the triangle winding around. Instances in one draw share
    // a single front-face setting, so this cube can't be drawn with the unmirrored one even though
    // mesh and material match.
    Item(Meshes::Cube(), m, {})->transform.localScale = Vec3(-1, 1, 1);
    eng.Step();
    ASSERT_EQ(renderer->lastList().opaque().size(), 2u);
    EXPECT_NE(renderer->lastList().opaque()[0].mirrored, renderer->lastList().opaque()[1].mirrored);
}

TEST_F(MeshBatching, WithoutACameraOnlyTheUiCounts) {
    // The camera is switched off through its object. The cube is then not drawn and no shadow pass
    // is counted, so the one UI rect accounts for the single draw call.
    camera->gameObject().SetActive(false);
    Item(Meshes::Cube(), Material::Lit(Vec4(1)), {});
    ui->list().Add({.rect = {0, 0, 10, 10}});
    eng.Step();
    EXPECT_EQ(renderer->lastFrameStats().instances, 0);
    EXPECT_EQ(renderer->lastFrameStats().drawCalls, 1);
    EXPECT_EQ(renderer->lastFrameStats().uiCommands, 1);
}

TEST(UiDrawCalls, BreakWhereTheTextureChangesAndSkipWhatDrawsNothing) {
    // Both textures have the same size and pixels but are separate objects. The "two textures"
    // case expects two calls, so batching must go by the object and not by its content.
    auto a = Texture::Solid(2, 2, Vec4(1)), b = Texture::Solid(2, 2, Vec4(1));
    using K = UiDrawCommand::Kind;
    struct Case { const char* name; std::vector<UiDrawCommand> list; int calls; };
    // In the last case a transparent rect, an empty text and a rect of zero width stand between
    // two uses of one texture. They must be skipped before batches are compared; otherwise the
    // untextured ones would split the run and the count would exceed 1.
    const Case cases[] = {
        {"empty", {}, 0},
        {"rects and text share the atlas", {{.rect = {0, 0, 5, 5}}, {.kind = K::Text, .text = "hi"}, {.rect = {0, 0, 5, 5}}}, 1},
        {"texture in between", {{.rect = {0, 0, 5, 5}}, {.rect = {0, 0, 5, 5}, .texture = a}, {.rect = {0, 0, 5, 5}}}, 3},
        {"same texture twice", {{.rect = {0, 0, 5, 5}, .texture = a}, {.rect = {0, 0, 5, 5}, .texture = a}}, 1},
        {"two textures", {{.rect = {0, 0, 5, 5}, .texture = a}, {.rect = {0, 0, 5, 5}, .texture = b}}, 2},
        {"invisible and empty ones vanish",
         {{.rect = {0, 0, 5, 5}, .texture = a}, {.rect = {0, 0, 5, 5}, .color = {1, 1, 1, 0}}, {.kind = K::Text, .text = ""},
          {.rect = {0, 0, 0, 5}}, {.rect = {0, 0, 5, 5}, .texture = a}},
         1},
    };
    for (const Case& c : cases) {
        UiDrawList list;
        for (const auto& cmd : c.list) list.Add(cmd);
        EXPECT_EQ(UiDrawCallCount(list), c.calls) << c.name;
    }
}

TEST_F(MeshBatching, InstallingAgainReplacesTheRendererAndItsHook) {
    eng.Step();
    EXPECT_EQ(renderer->frameCount(), 1);
    // The fixture's renderer pointer still refers to the first renderer, which the engine owned,
    // so from here on only the new reference is used.
    auto& second = InstallRenderer(eng, std::make_unique<NullRenderer>());
    EXPECT_EQ(FindRenderer(eng), &second);
    eng.StepFrames(2);
    EXPECT_EQ(second.frameCount(), 2) << "one render per frame: the first renderer's hook is gone";
}

TEST(NullRenderer, IconIsAPlaceholderOfTheMaterialColourAndScreenshotsFail) {
    NullRenderer r;
    Material m(ShaderKind::Lit, Vec4(1, 0, 0, 1));
    // The null renderer draws no cube. The icon is a square of the requested size, and its middle
    // pixel has the material's colour.
    auto icon = RenderMeshIcon(r, *Meshes::Cube(), m, 48);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width(), 48);
    EXPECT_EQ(icon->height(), 48);
    EXPECT_EQ(icon->PixelAt(24, 24), Vec4(1, 0, 0, 1));
    std::string error;
    // A failed save returns false and names the requested path in the error text.
    EXPECT_FALSE(r.SaveScreenshot("/tmp/x.png", &error));
    EXPECT_NE(error.find("/tmp/x.png"), std::string::npos);
}

}  // namespace
}  // namespace engine
