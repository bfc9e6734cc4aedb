// A representative frame of the game: a tray of items of many kinds and colours in a glass box,
// with a HUD of text, item icons and buttons. Writes the picture to $TRAYFUL_SAMPLE_SCENE_PNG
// (docs/sample-scene.png is made this way) or to the test temp folder.
#include "RenderFixture.h"

#include "engine/platform/Random.h"
#include "engine/render/Font.h"
#include "engine/render/Texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

namespace rendertest {
namespace {
using namespace engine;

using SampleScene = RenderFixture;

// Each colour byte is shifted down, masked and divided by 255, so 0x6C7BD8 gives red 108 / 255 =
// 0.42. Alpha is fixed at 1; see-through colours below are written as Vec4 instead.
Vec4 Hex(uint32_t rgb) { return Vec4(((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, 1); }

TEST_F(SampleScene, RendersTrayItemsGlassBoxAndHud) {
    const int width = 540, height = 960;
    renderer->SetTargetSize(width, height);
    camera->backgroundColor = Hex(0x6C7BD8);
    camera->fieldOfView = 50;
    camera->transform().localPosition = Vec3(0, 10.5f, -6.2f);
    camera->transform().localRotation = QuatFromEuler(Vec3(60, 0, 0));

    // The tray the items rest on, and its glass walls.
    Add(Meshes::Cube(), Material::Lit(Hex(0xF3E6D0)), Vec3(0, -0.35f, 0), Vec3(6.4f, 0.5f, 8.6f));
    // The top of this base, at -0.55, lies just inside the tray above it, whose underside is at
    // -0.6, so no gap shows between them.
    Add(Meshes::Cube(), Material::Lit(Hex(0xC9A27A)), Vec3(0, -0.75f, 0), Vec3(6.8f, 0.4f, 9.0f));
    auto glass = Material::Transparent(Vec4(0.85f, 0.93f, 1.0f, 0.16f));
    glass->specular = 0.6f;
    // With a height of 2 around 0.9 the glass runs from -0.1 to 1.9 and so stands exactly on the
    // tray's top face.
    Add(Meshes::Cube(), glass, Vec3(0, 0.9f, 0), Vec3(6.2f, 2.0f, 8.4f));

    // One colour per kind, as a level would give them.
    const uint32_t colourOf[] = {0xE8384F, 0xFD9A44, 0xFFD23F, 0x5CC46B, 0x2FB8C4, 0x3A7BE0, 0x8E5CE0, 0xFFC531,
                                 0xF0304A, 0x7CE0F0, 0xB0B8C8, 0xF06EB5, 0x9BE15D, 0xFF7A3D, 0x4F6BED, 0xF2F2F2,
                                 0xFFE27A, 0x4CC9A0, 0x6FD6FF, 0xFFF1DC, 0x7A4E2D, 0x39A0FF, 0xFFB000, 0xE0A030};
    std::vector<std::shared_ptr<Material>> materials;
    // There is one material for each mesh kind, shared by its items, which lets them be drawn
    // together. The modulo reuses colours from the start should there be more kinds than colours.
    for (size_t k = 0; k < Meshes::All().size(); ++k) materials.push_back(Material::Lit(Hex(colourOf[k % std::size(colourOf)])));
    // Soft contact shadows: a radial falloff on flat quads drawn before the glass (a lower queue),
    // all in one group.
    std::vector<uint8_t> blob(64 * 64 * 4, 255);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // The centre of pixels 0 to 63 is 31.5, which keeps the blob symmetric. In the corners
            // d reaches about 1.39.
            float d = glm::length(Vec2(x - 31.5f, y - 31.5f)) / 32.0f;
            // Only alpha is written; the colour bytes stay 255 so the material's colour shows
            // unchanged. The clamp must come before pow, because a negative base with exponent 1.5
            // gives NaN. At d = 0.5 the alpha is 255 * 0.75^1.5, stored as 165.
            blob[size_t(y * 64 + x) * 4 + 3] = uint8_t(255 * std::pow(std::clamp(1 - d * d, 0.0f, 1.0f), 1.5f));
        }
    auto shadow = Material::Transparent(Vec4(0.3f, 0.2f, 0.12f, 0.55f));
    shadow->texture = Texture::FromPixels(64, 64, std::move(blob));
    shadow->renderQueue = RenderQueue::Transparent - 500;
    shadow->specular = 0;
    // Items settled in a loose grid on the tray floor, each turned its own way.
    Random::Pcg32 rng(7, 1);
    auto range = [&](float a, float b) { return a + (b - a) * rng.UnitFloat(); };
    int i = 0;
    for (int row = 0; row < 9; ++row)
        for (int col = 0; col < 6; ++col, ++i) {
            // Stepping by 7 puts unlike kinds side by side: with 24 kinds the row would begin 0,
            // 7, 14, 21, 4.
            size_t kind = size_t(i * 7) % Meshes::All().size();
            // Columns span -2.5 to 2.5 and rows -3.6 to 3.6. With the largest jitter the centres
            // reach 2.7 and 3.75, still within the glass half sizes of 3.1 and 4.2.
            Vec3 at(-2.5f + col * 1.0f + range(-0.2f, 0.2f), 0.3f, -3.6f + row * 0.9f + range(-0.15f, 0.15f));
            // Items may face any way around the vertical but tilt at most 25 degrees, so they look
            // settled.
            Vec3 euler(range(-25.0f, 25.0f), range(0.0f, 360.0f), range(-25.0f, 25.0f));
            Add(Meshes::Get(Meshes::All()[kind]), materials[kind], at, Vec3(0.78f), euler);
            // The quad is turned to lie flat at -0.095, just above the tray top at -0.1; at equal
            // height the two surfaces would flicker through each other.
            Add(Meshes::Quad(), shadow, Vec3(at.x - 0.1f, -0.095f, at.z + 0.14f), Vec3(1.0f), Vec3(90, 0, 0));
        }

    // HUD: top bar with level and timer, three objectives with icons, four boosters.
    auto add = [&](UiDrawCommand c) { ui->list().Add(std::move(c)); };
    const float top = float(height);
    add({.rect = {0, top - 150, float(width), 150}, .color = Vec4(0.16f, 0.12f, 0.35f, 0.82f)});
    add({.kind = UiDrawCommand::Kind::Text, .rect = {24, top - 64, 200, 50}, .color = Vec4(1), .text = "Level 7", .fontSize = 34,
         .alignment = TextAnchor::MiddleLeft});
    // The right edge is 540 - 224 + 200 = 516, which leaves the same 24 pixel margin as the level
    // text has on the left.
    add({.kind = UiDrawCommand::Kind::Text, .rect = {width - 224.0f, top - 64, 200, 50}, .color = Hex(0xFFD23F), .text = "01:24",
         .fontSize = 34, .alignment = TextAnchor::MiddleRight});
    const MeshShape goals[] = {MeshShape::Star, MeshShape::Heart, MeshShape::Diamond};
    for (int i = 0; i < 3; ++i) {
        // The enum value serves as an index into materials, so MeshShape values must match the
        // positions in Meshes::All().
        size_t kind = size_t(goals[i]);
        auto icon = RenderMeshIcon(*renderer, *Meshes::Get(goals[i]), *materials[kind], 96);
        float x = 150.0f + 90 * float(i);
        add({.rect = {x, top - 140, 70, 70}, .color = Vec4(1, 1, 1, 0.18f)});
        add({.rect = {x + 3, top - 137, 64, 64}, .texture = icon});
        // The literal is split because a hex escape takes in every hex digit after it, and would
        // swallow the 3.
        add({.kind = UiDrawCommand::Kind::Text, .rect = {x + 40, top - 150, 40, 28}, .text = "\xC3\x97" "3", .fontSize = 22});
    }
    const MeshShape boosters[] = {MeshShape::Bolt, MeshShape::Crescent, MeshShape::Coin, MeshShape::Gem};
    for (int i = 0; i < 4; ++i) {
        // The four buttons start at 30, 155, 280 and 405; the last ends at 510, leaving 30 pixels
        // on both sides.
        float x = 30.0f + 125 * float(i);
        add({.rect = {x, 26, 105, 105}, .color = Hex(0xFFF3D6)});
        add({.rect = {x + 5, 31, 95, 95}, .color = Hex(0xFFC94A)});
        auto icon = RenderMeshIcon(*renderer, *Meshes::Get(boosters[i]), *materials[size_t(boosters[i])], 128);
        // The pivot is in screen coordinates, not relative to the rectangle. It sits at about the
        // icon's centre, so the tilt does not shift the icon off its button.
        add({.rect = {x + 14, 40, 77, 77}, .texture = icon, .rotationDegrees = -8, .pivot = {x + 52, 78}});
    }
    add({.rect = {120, 146, float(width) - 240, 40}, .color = Vec4(0.16f, 0.12f, 0.35f, 0.7f)});
    add({.kind = UiDrawCommand::Kind::Text, .rect = {0, 146, float(width), 40}, .color = Vec4(1), .text = "Match three of a kind!",
         .fontSize = 24});

    PixelImage img = Frame();
    ASSERT_EQ(img.width, width);
    ASSERT_EQ(img.height, height);
    std::set<uint32_t> colours;
    // Every seventh pixel is sampled. As 540 is 77 * 7 + 1, the sampled columns shift from row to
    // row. Keeping five bits per channel merges nearly equal shades, so slight gradients do not
    // inflate the count.
    for (size_t i = 0; i + 3 < img.rgba.size(); i += 4 * 7)
        colours.insert(uint32_t(img.rgba[i] >> 3) << 10 | uint32_t(img.rgba[i + 1] >> 3) << 5 | uint32_t(img.rgba[i + 2] >> 3));
    EXPECT_GT(colours.size(), 300u) << "a busy scene shows many colours";
    EXPECT_TRUE(Near(img.At(2, 2), camera->backgroundColor)) << Describe(img.At(2, 2));
    // The 54 items and 54 shadows alone would exceed this limit if each took its own draw call, so
    // the check fails when instancing stops grouping them.
    EXPECT_LE(renderer->lastFrameStats().drawCalls, 50);

    const char* out = std::getenv("TRAYFUL_SAMPLE_SCENE_PNG");
    // An empty variable counts as unset, so the picture then goes to the temp folder.
    std::string path = out && *out ? out : ::testing::TempDir() + "sample-scene.png";
    std::string error;
    ASSERT_TRUE(renderer->SaveScreenshot(path, &error)) << error;
    RecordProperty("picture", path);
    std::printf("sample scene: %s (%d draw calls, %d instances, %d triangles)\n", path.c_str(), renderer->lastFrameStats().drawCalls,
                renderer->lastFrameStats().instances, renderer->lastFrameStats().triangles);
}

}  // namespace
}  // namespace rendertest
