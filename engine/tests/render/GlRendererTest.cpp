/*
 * Draws small scenes and UI lists with the OpenGL renderer and checks the pixels that come back. A
 * typical test adds objects or UI commands, calls Frame() to draw and read the picture, then
 * samples points whose colour follows from the geometry. Frames have their origin at the bottom
 * left, whereas textures and PNG files count rows from the top. Other checks use the draw
 * statistics and CheckRestoredState, which returns an empty string when the GL state is back in
 * order. Tests that install another renderer also have to update the fixture's pointer.
 */
#include "RenderFixture.h"

#include "engine/log/Log.h"
#include "engine/render/Font.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/Texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace rendertest {
namespace {
using namespace engine;

using GlRendererTest = RenderFixture;

const Vec4 kRed{1, 0, 0, 1};

// Count of pixels in a screen-space box (origin bottom-left) that differ from a colour.
int Differing(const PixelImage& img, Vec4 colour, int x0, int y0, int x1, int y1, float tolerance = 4.0f / 255) {
    int n = 0;
    // The upper bounds are exclusive: a rectangle at (60, 80) sized 200 x 80 covers x 60..259 and
    // y 80..159.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (!Near(img.At(x, y), colour, tolerance)) ++n;
    return n;
}

TEST_F(GlRendererTest, ClearsToTheMainCameraBackground) {
    PixelImage img = Frame();
    ASSERT_EQ(img.width, kWidth);
    ASSERT_EQ(img.height, kHeight);
    for (auto [x, y] : {std::pair{0, 0}, {kWidth - 1, 0}, {0, kHeight - 1}, {kWidth / 2, kHeight / 2}})
        EXPECT_TRUE(Near(img.At(x, y), background)) << x << "," << y << " " << Describe(img.At(x, y));
    // The colour is changed between two frames to show that the clear colour is taken from the
    // camera anew and not kept from the first frame.
    camera->backgroundColor = Vec4(1, 1, 0, 1);
    EXPECT_TRUE(Near(Frame().At(5, 5), Vec4(1, 1, 0, 1)));
}

TEST_F(GlRendererTest, RedCubeReadsRedAtTheCentreLitOrUnlit) {
    struct Case { const char* name; ShaderKind shader; };
    for (Case c : {Case{"unlit", ShaderKind::Unlit}, Case{"lit", ShaderKind::Lit}}) {
        GameObject* cube = Add(Meshes::Cube(), std::make_shared<Material>(c.shader, kRed), Vec3(0), Vec3(1), Vec3(20, 30, 0));
        PixelImage img = Frame();
        Vec4 centre = img.At(kWidth / 2, kHeight / 2);
        // An unlit material must give its exact colour. Shading alters the lit one by the angle of
        // the face, so there only the dominance of red is checked.
        if (c.shader == ShaderKind::Unlit) {
            EXPECT_TRUE(Near(centre, kRed)) << c.name << " " << Describe(centre);
        } else {
            EXPECT_GT(centre.x, 0.5f) << c.name << " " << Describe(centre);
            EXPECT_LT(centre.y, 0.3f) << c.name << " " << Describe(centre);
            EXPECT_LT(centre.z, 0.3f) << c.name << " " << Describe(centre);
        }
        EXPECT_TRUE(Near(img.At(2, 2), background)) << c.name << " corner " << Describe(img.At(2, 2));
        EXPECT_TRUE(Near(img.At(kWidth - 3, kHeight - 3), background)) << c.name;
        // Removes the cube and steps the engine, so that the unlit cube cannot appear in the lit
        // case's picture.
        Destroy(cube);
        eng->Step();
    }
}

TEST_F(GlRendererTest, LitFacesShadeByTheirAngleToTheLight) {
    // Faces turned towards the light read brighter than faces turned away.
    renderer->lighting.direction = glm::normalize(Vec3(1, 0, 1));  // travels right and away: lights the left side
    Add(Meshes::Sphere(), Material::Lit(Vec4(0.8f, 0.8f, 0.8f, 1)), Vec3(0), Vec3(2.5f));
    PixelImage img = Frame();
    // The two points lie equally far from the sphere's centre, so the difference between them
    // comes from the angle of the surface to the light.
    float left = img.At(kWidth / 2 - 50, kHeight / 2).x, right = img.At(kWidth / 2 + 50, kHeight / 2).x;
    EXPECT_GT(left, right + 0.2f) << "left " << left << " right " << right;
}

TEST_F(GlRendererTest, NearerOpaqueObjectsHideFartherOnes) {
    // The camera looks along +Z, so the green cube at z = 3 is behind the red one at 0. It is
    // three times as large and must still show 50 pixels right of the centre.
    Add(Meshes::Cube(), Material::Unlit(Vec4(0, 1, 0, 1)), Vec3(0, 0, 3), Vec3(3));
    Add(Meshes::Cube(), Material::Unlit(kRed), Vec3(0, 0, 0));
    PixelImage img = Frame();
    EXPECT_TRUE(Near(img.At(kWidth / 2, kHeight / 2), kRed)) << Describe(img.At(kWidth / 2, kHeight / 2));
    EXPECT_TRUE(Near(img.At(kWidth / 2 + 50, kHeight / 2), Vec4(0, 1, 0, 1)));
}

TEST_F(GlRendererTest, TransparentQuadBlendsOverWhatIsBehindWithoutHidingIt) {
    // Quads face -Z (towards the camera) once turned half a turn.
    Add(Meshes::Quad(), Material::Unlit(Vec4(0, 1, 0, 1)), Vec3(0, 0, 4), Vec3(10), Vec3(0, 180, 0));
    Add(Meshes::Quad(), Material::Transparent(Vec4(1, 0, 0, 0.5f)), Vec3(0, 0, 0), Vec3(1.5f), Vec3(0, 180, 0));
    // A second transparent quad nearer the camera must not hide the far one: no depth writes.
    auto blue = Material::Transparent(Vec4(0, 0, 1, 0.5f));
    blue->specular = 0;
    Add(Meshes::Quad(), blue, Vec3(0.4f, 0, -1), Vec3(0.5f), Vec3(0, 180, 0));
    PixelImage img = Frame();
    // Left of the centre only the red pane covers the green backdrop. Half-transparent red over
    // green leaves a good share of both, and the bounds are wide because lighting also affects the
    // pane.
    Vec4 over = img.At(kWidth / 2 - 20, kHeight / 2);
    EXPECT_GT(over.x, 0.25f) << Describe(over);
    EXPECT_LT(over.x, 0.9f) << Describe(over);
    EXPECT_GT(over.y, 0.25f) << "the green behind shows through " << Describe(over);
    EXPECT_LT(over.y, 0.8f) << Describe(over);
    // Here the blue quad, which spans x 0.15 to 0.65, lies over both others. Had it written depth
    // before the red one was drawn, the red part would be missing.
    Vec4 both = img.At(kWidth / 2 + 18, kHeight / 2);
    EXPECT_GT(both.z, 0.2f) << Describe(both);
    EXPECT_GT(both.x, 0.1f) << "the red quad behind the blue one is still drawn " << Describe(both);
    EXPECT_TRUE(Near(img.At(5, 5), Vec4(0, 1, 0, 1))) << Describe(img.At(5, 5));
}

TEST_F(GlRendererTest, TextDrawsInkInsideItsRectOnly) {
    const Rect rect{60, 80, 200, 80};
    ui->list().Add({.kind = UiDrawCommand::Kind::Text, .rect = rect, .color = {1, 1, 1, 1}, .text = "Trayful 42", .fontSize = 36});
    PixelImage img = Frame();
    int inside = Differing(img, background, int(rect.x), int(rect.y), int(rect.x + rect.width), int(rect.y + rect.height));
    EXPECT_GT(inside, 300) << "text drew too few pixels";
    // Subtracting the inside count from that of the whole frame leaves the pixels outside the
    // rectangle, so any glyph that spills over makes this more than zero.
    int outside = Differing(img, background, 0, 0, kWidth, kHeight) - inside;
    EXPECT_EQ(outside, 0);
}

TEST_F(GlRendererTest, TextSitsWhereItsAlignmentSays) {
    const Rect rect{10, 10, 300, 220};
    struct Case { TextAnchor a; int col, row; };  // col 0..2 left to right, row 0..2 top to bottom
    const Case cases[] = {{TextAnchor::UpperLeft, 0, 0},  {TextAnchor::UpperCenter, 1, 0},  {TextAnchor::UpperRight, 2, 0},
                          {TextAnchor::MiddleLeft, 0, 1}, {TextAnchor::MiddleCenter, 1, 1}, {TextAnchor::MiddleRight, 2, 1},
                          {TextAnchor::LowerLeft, 0, 2},  {TextAnchor::LowerCenter, 1, 2},  {TextAnchor::LowerRight, 2, 2}};
    for (const Case& c : cases) {
        // The list is emptied first, so the centre of the ink is that of this case's text alone.
        ui->list().Clear();
        ui->list().Add({.kind = UiDrawCommand::Kind::Text, .rect = rect, .text = "Ab\nCd", .fontSize = 30, .alignment = c.a});
        PixelImage img = Frame();
        double sx = 0, sy = 0;
        int n = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (!Near(img.At(x, y), background, 0.1f)) {
                    sx += x;
                    sy += y;
                    ++n;
                }
        // Has to be fatal: with no ink the averages below would be not-a-number, and converting
        // that to int is undefined.
        ASSERT_GT(n, 50) << int(c.a);
        // The average ink position is sorted into thirds of the rectangle, 100 pixels wide and
        // about 73 high. The row is flipped because y runs upwards: an average y of 200 gives
        // int(190 / 73.3) = 2, hence row 0, the top.
        int col = int((sx / n - rect.x) / (rect.width / 3));
        int row = 2 - int((sy / n - rect.y) / (rect.height / 3));
        EXPECT_EQ(col, c.col) << "alignment " << int(c.a);
        EXPECT_EQ(row, c.row) << "alignment " << int(c.a);
    }
}

TEST_F(GlRendererTest, RectRotatedAboutItsCentreCoversTheCentreButNotItsOldCorner) {
    const Rect r{110, 100, 100, 40};
    const Vec2 centre(r.x + r.width / 2, r.y + r.height / 2);
    ui->list().Add({.rect = r, .color = {1, 0, 0, 1}, .rotationDegrees = 45, .pivot = centre});
    PixelImage img = Frame();
    EXPECT_TRUE(Near(img.At(int(centre.x), int(centre.y)), kRed));
    // The sampled point is (-47, -17) from the centre. Turned into the rectangle's own axes, it
    // lies about 21 pixels from the long axis, just beyond the half height of 20, so only a real
    // rotation clears it.
    EXPECT_TRUE(Near(img.At(int(r.x) + 3, int(r.y) + 3), background)) << "the unrotated corner is still drawn";
    EXPECT_TRUE(Near(img.At(int(r.x + r.width) - 3, int(r.y) + 3), background));
    // Counter-clockwise: the long axis now runs from lower left to upper right.
    EXPECT_TRUE(Near(img.At(int(centre.x + 30), int(centre.y + 30)), kRed));
    EXPECT_TRUE(Near(img.At(int(centre.x + 30), int(centre.y - 30)), background));
}

TEST_F(GlRendererTest, TexturedRectKeepsTheImageUpright) {
    // 2x2 texture: top row red, green; bottom row blue, white.
    auto tex = Texture::FromPixels(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
    ASSERT_TRUE(tex);
    // Without smoothing each texel fills a flat 60 x 60 block, so the samples are pure colours and
    // not blends of neighbours.
    tex->smooth = false;
    ui->list().Add({.rect = {100, 60, 120, 120}, .texture = tex});
    PixelImage img = Frame();
    EXPECT_TRUE(Near(img.At(130, 150), kRed)) << "top left " << Describe(img.At(130, 150));
    EXPECT_TRUE(Near(img.At(190, 150), Vec4(0, 1, 0, 1))) << "top right";
    EXPECT_TRUE(Near(img.At(130, 90), Vec4(0, 0, 1, 1))) << "bottom left";
    EXPECT_TRUE(Near(img.At(190, 90), Vec4(1, 1, 1, 1))) << "bottom right";
}

TEST_F(GlRendererTest, RestoresItsStateAfterTheUiPassAndTheNextFrameStillDepthTests) {
    Add(Meshes::Cube(), Material::Unlit(Vec4(0, 1, 0, 1)), Vec3(0, 0, 3), Vec3(3));
    Add(Meshes::Cube(), Material::Unlit(kRed), Vec3(0, 0, 0));
    Add(Meshes::Cube(), Material::Transparent(Vec4(1, 1, 1, 0.2f)), Vec3(2, 0, 0));
    ui->list().Add({.rect = {0, 0, 40, 40}, .color = {1, 1, 1, 0.5f}, .rotationDegrees = 30, .pivot = {20, 20}});
    ui->list().Add({.kind = UiDrawCommand::Kind::Text, .rect = {0, 200, 320, 40}, .text = "state"});
    // The first frame runs opaque, transparent, rotated UI and text drawing. State left behind,
    // such as depth testing switched off, would do its harm in the next frame, which is why a
    // second one is drawn and sampled.
    Frame();
    EXPECT_EQ(renderer->CheckRestoredState(), "");
    PixelImage img = Frame();
    EXPECT_TRUE(Near(img.At(kWidth / 2, kHeight / 2), kRed)) << Describe(img.At(kWidth / 2, kHeight / 2));
    EXPECT_EQ(renderer->CheckRestoredState(), "");
}

TEST_F(GlRendererTest, DrawsEachMeshAndMaterialGroupInOneCallAndCountsLikeTheNullRenderer) {
    std::vector<std::shared_ptr<Material>> kinds;
    for (int k = 0; k < 24; ++k) kinds.push_back(Material::Lit(Vec4(k / 24.0f, 0.6f, 1 - k / 24.0f, 1)));
    // Mesh and material both follow i modulo 24, so the 300 objects form just 24 distinct pairs,
    // and grouping by pair brings them down to 24 calls.
    for (int i = 0; i < 300; ++i)
        Add(Meshes::Get(Meshes::All()[size_t(i % 24)]), kinds[size_t(i % 24)], Vec3((i % 20) * 0.35f - 3.3f, (i / 20) * 0.3f - 2, 4),
            Vec3(0.3f));
    Add(Meshes::Cube(), Material::Transparent(Vec4(0.8f, 0.9f, 1, 0.2f)), Vec3(0, 0, 4), Vec3(7, 5, 1));
    auto icon = Texture::Solid(4, 4, Vec4(1));
    ui->list().Add({.rect = {0, 200, 320, 40}, .color = {0, 0, 0, 0.5f}});
    ui->list().Add({.kind = UiDrawCommand::Kind::Text, .rect = {0, 200, 160, 40}, .text = "Level 3", .fontSize = 20});
    for (int i = 0; i < 4; ++i) ui->list().Add({.rect = {20.0f + 70 * i, 10, 50, 50}, .texture = icon});
    ui->list().Add({.kind = UiDrawCommand::Kind::Text, .rect = {160, 200, 160, 40}, .text = "01:00", .fontSize = 20});
    Frame();
    // The statistics are copied by value before the renderer is replaced, so they remain usable
    // for the comparison.
    FrameStats gl = renderer->lastFrameStats();
    EXPECT_EQ(gl.instances, 301);
    // The total is 30. The seven UI commands take three calls: the panel goes with the first text,
    // the four icons share a texture, and the last text comes after them and cannot join the first
    // without changing the drawing order.
    EXPECT_EQ(gl.drawCalls, 1 + 24 + 2 + 3) << "one shadow pass, a call per opaque group, the glass twice, the UI";
    EXPECT_LE(gl.drawCalls, 50);

    auto null = std::make_unique<NullRenderer>();
    // Ownership passes to the engine on the next line, so a plain pointer is kept for reading the
    // statistics.
    NullRenderer* nr = null.get();
    InstallRenderer(*eng, std::move(null));
    // The fixture's pointer still refers to the renderer that was just replaced, so it is cleared.
    renderer = nullptr;
    eng->Step();
    // The null renderer is given the same scene and must report the same numbers, so counts
    // measured without a GPU stand for those of the real one.
    EXPECT_EQ(nr->lastFrameStats().drawCalls, gl.drawCalls);
    EXPECT_EQ(nr->lastFrameStats().instances, gl.instances);
    EXPECT_EQ(nr->lastFrameStats().triangles, gl.triangles);
    EXPECT_EQ(nr->lastFrameStats().uiCommands, gl.uiCommands);
}

TEST_F(GlRendererTest, ScreenshotWritesAPngOfTheFrameTheRightWayUp) {
    ui->list().Add({.rect = {0, kHeight - 20.0f, 20, 20}, .color = {1, 0, 0, 1}});  // top-left corner
    Frame();
    std::string path = ::testing::TempDir() + "render_screenshot.png";
    // A file left by an earlier run would let the load succeed even if nothing had been written.
    std::filesystem::remove(path);
    std::string error;
    ASSERT_TRUE(renderer->SaveScreenshot(path, &error)) << error;
    auto png = Texture::Load(path, &error);
    ASSERT_TRUE(png) << error;
    EXPECT_EQ(png->width(), kWidth);
    EXPECT_EQ(png->height(), kHeight);
    // The red square was placed at the top in y-up screen space, so it has to appear in the first
    // rows of the image; a file written upside down would show it in the last rows.
    EXPECT_TRUE(Near(png->PixelAt(5, 5), kRed)) << "PNG rows run top to bottom " << Describe(png->PixelAt(5, 5));
    EXPECT_TRUE(Near(png->PixelAt(5, kHeight - 5), background));
    EXPECT_FALSE(renderer->SaveScreenshot("/nonexistent/dir/shot.png", &error));
    EXPECT_NE(error.find("/nonexistent/dir/shot.png"), std::string::npos);
}

TEST_F(GlRendererTest, RendersOffScreenAtAnyTargetSize) {
    // Drawing goes to a target of this size instead of the window's, and Screen reports the new
    // size, so UI coordinates such as (190, 350) refer to the target.
    renderer->SetTargetSize(200, 360);
    EXPECT_EQ(Screen::width(), 200);
    EXPECT_EQ(Screen::height(), 360);
    Add(Meshes::Cube(), Material::Unlit(kRed), Vec3(0));
    ui->list().Add({.rect = {190, 350, 10, 10}, .color = {0, 1, 0, 1}});  // top-right corner of the target
    PixelImage img = Frame();
    ASSERT_EQ(img.width, 200);
    ASSERT_EQ(img.height, 360);
    EXPECT_TRUE(Near(img.At(100, 180), kRed));
    EXPECT_TRUE(Near(img.At(195, 355), Vec4(0, 1, 0, 1)));
    std::string path = ::testing::TempDir() + "render_offscreen.png", error;
    ASSERT_TRUE(renderer->SaveScreenshot(path, &error)) << error;
    auto png = Texture::Load(path, &error);
    ASSERT_TRUE(png) << error;
    EXPECT_EQ(png->width(), 200);
    EXPECT_EQ(png->height(), 360);
    // A zero size returns to the window's own. It is restored before the test ends because Screen
    // is static and would keep the smaller size.
    renderer->SetTargetSize(0, 0);
    EXPECT_EQ(Screen::width(), window->width());
    EXPECT_EQ(Frame().width, kWidth);
}

TEST(GlRendererWindow, DrawsPresentsAndScreenshotsAVisibleWindow) {
    std::string why;
    // Opening the shared window first tells a machine without a display, where the test is
    // skipped, from a real failure to open the visible one.
    if (!SharedWindow(&why)) GTEST_SKIP() << "no display to draw on: " << why;
    auto window = Window::Open(200, 150, "visible", &why, {.vsync = true});
    ASSERT_TRUE(window) << why;
    Engine eng;
    eng.scenes().Register("S", [](Scene&) {});
    // The scene has to be loaded before the camera is made, since the camera is created in the
    // active scene.
    eng.scenes().LoadSceneNow("S");
    GameObject* cam = eng.scenes().active()->CreateGameObject("Main Camera");
    cam->tag = "MainCamera";
    cam->AddComponent<Camera>()->backgroundColor = Vec4(0, 0, 1, 1);
    auto& ui = eng.SetService(std::make_unique<UiFrame>());
    ui.list().Add({.rect = {0, 0, 100, 150}, .color = {1, 0, 0, 1}});
    std::string error;
    auto gl = GlRenderer::Create(window, &error);
    ASSERT_TRUE(gl) << error;
    // The engine takes ownership and returns the installed renderer by its base type. The cast
    // back holds because the object was created as a GlRenderer just above.
    GlRenderer& r = static_cast<GlRenderer&>(InstallRenderer(eng, std::move(gl)));
    eng.StepFrames(2);
    std::string path = ::testing::TempDir() + "render_window.png";
    ASSERT_TRUE(r.SaveScreenshot(path, &error)) << error;
    auto png = Texture::Load(path, &error);
    ASSERT_TRUE(png) << error;
    EXPECT_EQ(png->width(), 200);
    EXPECT_EQ(png->height(), 150);
    // The red rectangle covers the left 100 of the 200 columns, and the camera's blue fills the
    // rest, so a picture mirrored left to right would fail.
    EXPECT_TRUE(Near(png->PixelAt(20, 75), kRed));
    EXPECT_TRUE(Near(png->PixelAt(180, 75), Vec4(0, 0, 1, 1)));
    EXPECT_EQ(r.frameCount(), 2);
}

TEST_F(GlRendererTest, NoScreenshotBeforeTheFirstFrame) {
    std::string error;
    EXPECT_FALSE(renderer->SaveScreenshot(::testing::TempDir() + "never.png", &error));
    EXPECT_NE(error.find("no frame"), std::string::npos);
    // Reading back before anything is drawn gives an empty image instead of undefined pixels.
    EXPECT_TRUE(renderer->ReadFrame().empty());
}

TEST_F(GlRendererTest, FrameCapturesNeedAFrameAndAWritablePathAndBeginWithTheFrameItself) {
    const std::string path = ::testing::TempDir() + "render_frame.capture";
    std::filesystem::remove(path);
    std::string error;
    EXPECT_FALSE(renderer->WriteFrameCapture(path, &error));
    EXPECT_EQ(error, path + ": no frame has been drawn yet");
    // The refused capture must not leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(path));

    renderer->SetTargetSize(200, 360);
    Add(Meshes::Cube(), Material::Lit(kRed), Vec3(0));
    Frame();
    EXPECT_FALSE(renderer->WriteFrameCapture("/nonexistent/dir/frame.capture", &error));
    // Searching backwards from position 0 makes this a test of the beginning of the message; the
    // text after it may vary.
    EXPECT_EQ(error.rfind("/nonexistent/dir/frame.capture: cannot be written", 0), 0u) << error;
    ASSERT_TRUE(renderer->WriteFrameCapture(path, &error)) << error;

    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string magic = kFrameCaptureMagic;
    // Sixteen bytes are the four 32-bit numbers that follow the magic. The check is fatal because
    // they are read without further bounds tests.
    ASSERT_GT(bytes.size(), magic.size() + 16);
    EXPECT_EQ(bytes.substr(0, magic.size()), magic);
    size_t at = magic.size();
    // Reads the next number and moves the position on, so the calls must stay in the order of the
    // file. Copying the bytes avoids an unaligned read, as the magic may have any length.
    auto u32 = [&] {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        at += 4;
        return v;
    };
    EXPECT_EQ(u32(), 200u);
    EXPECT_EQ(u32(), 360u);
    EXPECT_EQ(u32(), 4u) << "the samples asked for";
    EXPECT_EQ(u32(), renderer->srgbFramebuffer() ? 1u : 0u);
    for (const char* stage : {"mesh vertex", "mesh fragment", "shadow vertex", "shadow fragment", "ui vertex", "ui fragment"}) {
        // Each shader stage is stored as its length followed by its source. The length is checked
        // against the file before it is skipped, or a wrong one would carry the position past the
        // end.
        const uint32_t n = u32();
        ASSERT_LE(at + n, bytes.size()) << stage;
        EXPECT_EQ(bytes.substr(at, 17), "#version 330 core") << stage;
        at += n;
    }
    // The scene's own data begins right after the six sources, with the clear colour as four
    // floats.
    float clear[4];
    std::memcpy(clear, bytes.data() + at, sizeof clear);
    EXPECT_EQ(Vec4(clear[0], clear[1], clear[2], clear[3]), background) << "the camera's background";
    renderer->SetTargetSize(0, 0);
}

TEST_F(GlRendererTest, EdgesAreSmoothedWhenMultisamplingIsAvailable) {
    if (renderer->samples() == 0) GTEST_SKIP() << "no multisampling on this driver";
    camera->backgroundColor = Vec4(0, 0, 0, 1);
    // The 17 degree turn makes the edges cross pixels at a slant. With white on black, a value
    // between 0.1 and 0.9 marks a partly covered pixel.
    Add(Meshes::Cube(), Material::Unlit(Vec4(1)), Vec3(0), Vec3(1.5f), Vec3(0, 0, 17));
    PixelImage img = Frame();
    int partial = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            float v = img.At(x, y).x;
            if (v > 0.1f && v < 0.9f) ++partial;
        }
    EXPECT_GT(partial, 40) << "a tilted edge should leave partly covered pixels";
}

TEST_F(GlRendererTest, ASoftwareRasterizerTakesTheSamplesAskedForIt) {
    // These are the names of Mesa's software rasterizers, looked up in the driver's description.
    const bool software = window->glDescription().find("llvmpipe") != std::string::npos ||
                          window->glDescription().find("softpipe") != std::string::npos;
    GlRendererOptions options;
    options.softwareSamples = 0;
    options.present = false;
    std::string error;
    auto other = GlRenderer::Create(window, &error, options);
    ASSERT_TRUE(other) << error;
    // The software sample count must take effect on a software rasterizer alone. On other drivers
    // a second renderer has to end up with as many samples as the fixture's.
    EXPECT_EQ(other->samples(), software ? 0 : renderer->samples()) << window->glDescription();
    other.reset();
    // The second renderer used the same window, so the window's context is made current again for
    // what the fixture does next.
    window->MakeCurrent();
}

TEST_F(GlRendererTest, MeshIconShowsTheShapeOnTransparency) {
    auto icon = RenderMeshIcon(*renderer, *Meshes::Get(MeshShape::Sphere), Material(ShaderKind::Lit, kRed), 64);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width(), 64);
    EXPECT_EQ(icon->height(), 64);
    Vec4 c = icon->PixelAt(32, 32);
    // The shape must be fully opaque, with alpha 0 in the two opposite corners outside it, so the
    // icon can be laid over any background.
    EXPECT_FLOAT_EQ(c.w, 1.0f);
    EXPECT_GT(c.x, 0.5f);
    EXPECT_LT(c.y, 0.3f);
    EXPECT_FLOAT_EQ(icon->PixelAt(0, 0).w, 0.0f);
    EXPECT_FLOAT_EQ(icon->PixelAt(63, 63).w, 0.0f);
    // Rendering an icon leaves the frame alone.
    Add(Meshes::Cube(), Material::Unlit(kRed), Vec3(0));
    PixelImage img = Frame();
    EXPECT_TRUE(Near(img.At(kWidth / 2, kHeight / 2), kRed));
    EXPECT_EQ(renderer->CheckRestoredState(), "");
}

TEST_F(GlRendererTest, FlatShapesGetIconsThatShowTheirFace) {
    // A coin seen edge-on would be a sliver; the icon tips it towards the viewer.
    auto icon = renderer->RenderMeshIcon(*Meshes::Get(MeshShape::Coin), Material(ShaderKind::Lit, Vec4(1, 0.8f, 0.2f, 1)), 64);
    ASSERT_TRUE(icon);
    int covered = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) covered += icon->PixelAt(x, y).w > 0.5f;
    // A quarter of the icon is 1024 of its 4096 pixels, far more than a thin edge would cover.
    EXPECT_GT(covered, 64 * 64 / 4);
}

TEST_F(GlRendererTest, MeshChangesReachTheGpu) {
    auto mesh = Meshes::Create(MeshShape::Cube);
    Add(mesh, Material::Unlit(kRed), Vec3(0));
    EXPECT_TRUE(Near(Frame().At(kWidth / 2, kHeight / 2), kRed));
    MeshData moved = mesh->data();
    for (Vec3& p : moved.positions) p += Vec3(1.2f, 0, 0);  // off the centre, to the right
    // The first frame has already used the old vertices. If the change did not reach the GPU copy,
    // the centre would still be red.
    mesh->SetData(moved);
    PixelImage img = Frame();
    EXPECT_TRUE(Near(img.At(kWidth / 2, kHeight / 2), background)) << Describe(img.At(kWidth / 2, kHeight / 2));
    EXPECT_TRUE(Near(img.At(kWidth / 2 + 45, kHeight / 2), kRed)) << "the camera's right is the screen's right";
}

TEST_F(GlRendererTest, TexturedMaterialsSampleThroughTheMeshUvs) {
    auto tex = Texture::FromPixels(2, 1, {0, 255, 0, 255, 0, 0, 255, 255});
    ASSERT_TRUE(tex);
    tex->smooth = false;
    auto m = Material::Unlit(Vec4(1));
    m->texture = tex;
    Add(Meshes::Quad(), m, Vec3(0), Vec3(2), Vec3(0, 180, 0));
    PixelImage img = Frame();
    Vec4 a = img.At(kWidth / 2 - 20, kHeight / 2), b = img.At(kWidth / 2 + 20, kHeight / 2);
    // Either colour is accepted on either side, because the half turn of the quad affects which
    // half is on the left. What counts is that the two differ: a constant UV would give the same
    // colour twice.
    EXPECT_TRUE(Near(a, Vec4(0, 1, 0, 1)) || Near(a, Vec4(0, 0, 1, 1))) << Describe(a);
    EXPECT_TRUE(Near(b, Vec4(0, 1, 0, 1)) || Near(b, Vec4(0, 0, 1, 1))) << Describe(b);
    EXPECT_FALSE(Near(a, b)) << "both halves of the texture show";
}

// A fine checkerboard seen from far away reads as the mix of its two colours: the mip chain was
// uploaded with the texture, and refilled with its pixels.
TEST_F(GlRendererTest, MinifiedTexturesShowTheirAverageColour) {
    constexpr int kSize = 64;
    auto checker = [](uint8_t r, uint8_t b) {
        std::vector<uint8_t> px;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const bool odd = ((x + y) & 1) != 0;
                // Odd squares take the red value and even ones the blue value, each with the other
                // channels at 0 and full alpha.
                for (uint8_t v : {odd ? r : uint8_t(0), uint8_t(0), odd ? uint8_t(0) : b, uint8_t(255)}) px.push_back(v);
            }
        return px;
    };
    auto tex = Texture::FromPixels(kSize, kSize, checker(255, 255));
    ASSERT_TRUE(tex);
    auto m = Material::Unlit(Vec4(1));
    m->texture = tex;
    Add(Meshes::Quad(), m, Vec3(0), Vec3(0.1f), Vec3(0, 180, 0));  // a few pixels across
    Vec4 c = Frame().At(kWidth / 2, kHeight / 2);
    // Averaging the stored bytes 255 and 0 gives about 0.5 in both channels; an average taken in
    // linear light would read about 0.73 and miss the tolerance.
    EXPECT_TRUE(Near(c, Vec4(0.5f, 0, 0.5f, 1), 0.08f)) << Describe(c);
    // With blue gone from the pixels, any blue in the next frame could come only from smaller mip
    // levels that were not refilled.
    ASSERT_TRUE(tex->SetPixels(checker(255, 0)));  // the blue squares go black
    c = Frame().At(kWidth / 2, kHeight / 2);
    EXPECT_TRUE(Near(c, Vec4(0.5f, 0, 0, 1), 0.08f)) << Describe(c);
}

}  // namespace
}  // namespace rendertest

namespace rendertest {
namespace {
using namespace engine;

// A lit backdrop facing the camera, an item in front of it, and the key light slanting past
// the item onto the backdrop, so the item's shadow falls beside it.
struct ShadowScene {
    // With these positions the light carries the item's centre 2.9 units in z and half as much in
    // x, from (-1, 0, 7) to (0.45, 0, 9.9), beside the item as the camera sees it. Tests that move
    // the item must change this field too, since Shadowed() reads it and not the object.
    Vec3 item{-1.0f, 0, 7};
    Vec3 wallAt{0, 0, 10};
    GameObject* itemObject = nullptr;
    void Build(RenderFixture& f, std::shared_ptr<Material> itemMaterial) {
        f.renderer->lighting.direction = glm::normalize(Vec3(0.5f, 0, 1));
        f.Add(Meshes::Cube(), Material::Lit(Vec4(0.9f, 0.9f, 0.9f, 1)), wallAt, Vec3(20, 20, 0.2f));
        itemObject = f.Add(Meshes::Cube(), std::move(itemMaterial), item, Vec3(1));
    }
    // Where the shadow lands on the wall's face (z = 9.9): the item's centre carried along the light.
    Vec3 Shadowed() const { return item + glm::normalize(Vec3(0.5f, 0, 1)) * ((wallAt.z - 0.1f - item.z) / glm::normalize(Vec3(0.5f, 0, 1)).z); }
};

// The plain mean of the three channels is enough here, because points are compared on the same
// grey wall.
float Brightness(Vec4 c) { return (c.x + c.y + c.z) / 3; }

TEST_F(GlRendererTest, TheKeyLightCastsASoftShadowBesideTheItem) {
    ShadowScene s;
    s.Build(*this, Material::Lit(Vec4(0.2f, 0.5f, 0.9f, 1)));
    const Vec3 shadowAt = camera->WorldToScreenPoint(s.Shadowed());
    // A point on the wall's face well above and to the right of the shadow, used as the fully lit
    // reference.
    const Vec3 openAt = camera->WorldToScreenPoint(Vec3(3.5f, 2.5f, 9.9f));
    PixelImage img = Frame();
    const float shadowed = Brightness(img.At(int(shadowAt.x), int(shadowAt.y)));
    const float open = Brightness(img.At(int(openAt.x), int(openAt.y)));
    EXPECT_LT(shadowed, open * 0.8f) << "under the item " << shadowed << ", open wall " << open;
    // Across the shadow's right edge the wall brightens over a few pixels: filtered, not a step.
    const int y = int(shadowAt.y);
    // The unit cube's shadow reaches 0.75 to the side of its centre, 0.5 for the half width and
    // 0.25 for the slant through its depth, so a point 1.0 to the right is lit.
    const int x1 = int(camera->WorldToScreenPoint(s.Shadowed() + Vec3(1.0f, 0, 0)).x);
    const float lit = Brightness(img.At(x1, y));
    int between = 0;
    std::string row;
    for (int x = int(shadowAt.x); x <= x1; ++x) {
        float b = Brightness(img.At(x, y));
        row += std::to_string(int(b * 100)) + " ";
        // Counts pixels in the middle 80 percent of the step from dark to lit. A hard edge would
        // leave hardly any, while a filtered one has several.
        if (b > shadowed + 0.1f * (lit - shadowed) && b < lit - 0.1f * (lit - shadowed)) ++between;
    }
    EXPECT_GE(between, 3) << "no penumbra: " << row;
    EXPECT_EQ(renderer->CheckRestoredState(), "");

    renderer->lighting.shadows = false;
    PixelImage flat = Frame();
    // The wall is flat and the light has one direction, so without shadows any two points on it
    // should be equally bright.
    EXPECT_NEAR(Brightness(flat.At(int(shadowAt.x), int(shadowAt.y))), Brightness(flat.At(int(openAt.x), int(openAt.y))), 0.05f)
            << "without the shadow pass the wall is evenly lit";
}

TEST_F(GlRendererTest, TheShadowFollowsItsCasterAcrossFramesThatKeepTheMap) {
    ShadowScene s;
    s.Build(*this, Material::Lit(Vec4(0.2f, 0.5f, 0.9f, 1)));
    const Vec3 first = camera->WorldToScreenPoint(s.Shadowed());
    const Vec3 openAt = camera->WorldToScreenPoint(Vec3(3.5f, 2.5f, 9.9f));
    // Compares with the open wall in the same picture, so the test does not depend on the absolute
    // brightness.
    auto darkAt = [&](const PixelImage& img, Vec3 at) {
        return Brightness(img.At(int(at.x), int(at.y))) < 0.8f * Brightness(img.At(int(openAt.x), int(openAt.y)));
    };
    PixelImage drawn = Frame();
    const int callsDrawing = renderer->lastFrameStats().drawCalls;
    PixelImage kept = Frame();
    // The shadow pass counts as one draw call, so a single call fewer means that the map was
    // reused while everything else was drawn again.
    EXPECT_EQ(renderer->lastFrameStats().drawCalls, callsDrawing - 1) << "nothing moved: the map is not drawn again";
    EXPECT_TRUE(darkAt(drawn, first));
    EXPECT_TRUE(darkAt(kept, first)) << "the kept map still shades the wall";
    EXPECT_EQ(kept.rgba, drawn.rgba) << "and the frame is the same";

    // The object and the helper's copy of its position are set together, which keeps Shadowed() in
    // step: the shadow moves to (2.95, 1, 9.9).
    s.itemObject->transform.localPosition = s.item = Vec3(1.5f, 1.0f, 7);
    const Vec3 second = camera->WorldToScreenPoint(s.Shadowed());
    PixelImage moved = Frame();
    EXPECT_EQ(renderer->lastFrameStats().drawCalls, callsDrawing) << "the caster moved: the map is drawn again";
    EXPECT_TRUE(darkAt(moved, second)) << "the shadow went with the item";
    // A map that was not redrawn would still darken this place.
    EXPECT_FALSE(darkAt(moved, first)) << "and left its old place";
}

TEST_F(GlRendererTest, MaterialsThatCastNoShadowLeaveTheWallLit) {
    ShadowScene s;
    auto item = Material::Lit(Vec4(0.2f, 0.5f, 0.9f, 1));
    item->castShadows = false;
    s.Build(*this, item);
    const Vec3 shadowAt = camera->WorldToScreenPoint(s.Shadowed());
    const Vec3 openAt = camera->WorldToScreenPoint(Vec3(3.5f, 2.5f, 9.9f));
    PixelImage img = Frame();
    // The item itself is still drawn, but the point where its shadow would fall must match the
    // open wall.
    EXPECT_NEAR(Brightness(img.At(int(shadowAt.x), int(shadowAt.y))), Brightness(img.At(int(openAt.x), int(openAt.y))), 0.05f);
}

TEST_F(GlRendererTest, ItemsBehindTheGlassKeepTheirColour) {
    // Kinds of several colours behind a pane of the box's glass, each compared with itself seen
    // without the pane.
    const Vec4 kinds[] = {{0.91f, 0.2f, 0.17f, 1}, {0.18f, 0.45f, 1.0f, 1}, {1.0f, 0.89f, 0.23f, 1}, {0.25f, 0.75f, 0.42f, 1}};
    std::vector<Vec3> at;
    for (int i = 0; i < 4; ++i) {
        // The centres come to x = -2.4, -0.8, 0.8 and 2.4. At a diameter of 1.2 the spheres leave
        // gaps of 0.4 and do not cover each other.
        Vec3 p((float(i) - 1.5f) * 1.6f, 0, 8);
        Add(Meshes::Sphere(), Material::Lit(kinds[i]), p, Vec3(1.2f));
        // The sampled point is the front of the sphere, one radius of 0.6 nearer the camera than
        // its centre.
        at.push_back(camera->WorldToScreenPoint(p + Vec3(0, 0, -0.6f)));
    }
    PixelImage open = Frame();
    // The box's glass: faint, and laying little of its lit colour over the items.
    auto glass = Material::Transparent(Vec4(0.8f, 0.9f, 1.0f, 0.06f));
    glass->tint = 0.35f;
    GameObject* pane = Add(Meshes::Cube(), glass, Vec3(0, 0, 6), Vec3(9, 4, 0.2f));
    PixelImage behind = Frame();
    for (int i = 0; i < 4; ++i) {
        // The same pixel is read from both pictures, so the shading of the sphere cancels out and
        // the difference is the effect of the glass.
        Vec4 a = open.At(int(at[size_t(i)].x), int(at[size_t(i)].y)), b = behind.At(int(at[size_t(i)].x), int(at[size_t(i)].y));
        EXPECT_TRUE(Near(a, b, 0.07f)) << "kind " << i << ": " << Describe(a) << " behind the glass " << Describe(b);
    }
    // The pane still shows where nothing is behind it.
    const Vec3 bare = camera->WorldToScreenPoint(Vec3(0, 1.7f, 5.9f));
    EXPECT_FALSE(Near(behind.At(int(bare.x), int(bare.y)), background, 1.0f / 255)) << "the glass draws nothing";
    Destroy(pane);
}

}  // namespace
}  // namespace rendertest

namespace rendertest {
namespace {
using namespace engine;

// The same scene drawn with sRGB colour buffers and with the shader encoding: unlit colours come
// out as given, lit ones alike both ways.
TEST_F(GlRendererTest, SrgbFramebuffersAndShaderEncodingLightAlike) {
    Add(Meshes::Cube(), Material::Unlit(Vec4(0.5f, 0.25f, 0.75f, 1)), Vec3(-1.2f, 0, 5), Vec3(1));
    Add(Meshes::Sphere(), Material::Lit(Vec4(0.9f, 0.3f, 0.2f, 1)), Vec3(1.2f, 0, 5), Vec3(1.5f));
    const Vec3 unlitAt = camera->WorldToScreenPoint(Vec3(-1.2f, 0, 4.5f)), litAt = camera->WorldToScreenPoint(Vec3(1.2f, 0.2f, 4.3f));
    std::vector<Vec4> unlit, lit;
    // Off runs first, so the shader encoding is exercised even on a driver where the second mode
    // leads to a skip.
    for (SrgbFramebuffer mode : {SrgbFramebuffer::Off, SrgbFramebuffer::On}) {
        std::string error;
        auto gl = GlRenderer::Create(window, &error, {.srgb = mode});
        ASSERT_NE(gl, nullptr) << error;
        // Frame() draws through the installed renderer, so the fixture's pointer has to follow it
        // for the state check below.
        renderer = static_cast<GlRenderer*>(&InstallRenderer(*eng, std::move(gl)));
        if (mode == SrgbFramebuffer::Off) {
            EXPECT_FALSE(renderer->srgbFramebuffer());
        }
        if (mode == SrgbFramebuffer::On && !renderer->srgbFramebuffer()) GTEST_SKIP() << "no sRGB framebuffers on this driver";
        PixelImage img = Frame();
        unlit.push_back(img.At(int(unlitAt.x), int(unlitAt.y)));
        lit.push_back(img.At(int(litAt.x), int(litAt.y)));
        EXPECT_EQ(renderer->CheckRestoredState(), "");
    }
    // The colour passes through a conversion to linear light and back, so a few steps of rounding
    // are allowed.
    for (const Vec4& c : unlit) EXPECT_TRUE(Near(c, Vec4(0.5f, 0.25f, 0.75f, 1), 3.0f / 255)) << Describe(c);
    // Lighting is worked out before the encoding, so both ways should agree; encoding twice or not
    // at all would shift the lit colour well beyond four steps.
    EXPECT_TRUE(Near(lit[0], lit[1], 4.0f / 255)) << Describe(lit[0]) << " vs " << Describe(lit[1]);
    EXPECT_GT(lit[0].x, lit[0].y + 0.2f) << "the lit sphere is red: " << Describe(lit[0]);
}

}  // namespace
}  // namespace rendertest
