#include "RenderFixture.h"
#include "KeepPlatformLibraries.h"

#include "engine/render/Renderer.h"

#include <cmath>
#include <cstdio>
#include <string_view>

// The same list as lsan.supp beside this file, for runs that do not pass it in LSAN_OPTIONS.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace rendertest {
using namespace engine;

namespace {

struct WindowHolder {
    bool tried = false;
    std::string why;
    std::shared_ptr<Window> window;
};

WindowHolder& Holder() {
    static WindowHolder h;
    return h;
}

// Closes the shared window before static destruction, while SDL is still in one piece.
class CloseWindowAtEnd : public ::testing::Environment {
public:
    void TearDown() override {
        KeepPlatformLibrariesLoaded();
        Holder().window.reset();
    }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new CloseWindowAtEnd);

}  // namespace

std::shared_ptr<Window> SharedWindow(std::string* why) {
    WindowHolder& h = Holder();
    if (!h.tried) {
        h.tried = true;
        // Hidden: a visible window would take the keyboard focus from (and lose it to) the
        // windows of test processes running beside this one, and focus loss releases input.
        h.window = Window::Open(kWidth, kHeight, "render tests", &h.why, {.hidden = true, .resizable = false, .vsync = false});
    }
    if (why) *why = h.why;
    return h.window;
}

void RenderFixture::SetUp() {
    std::string why;
    window = SharedWindow(&why);
    if (!window) GTEST_SKIP() << "no display to draw on: " << why;
    Screen::SetVirtual(window->width(), window->height(), 96);
    eng = std::make_unique<Engine>();
    eng->scenes().Register("Render", [](Scene&) {});
    eng->scenes().LoadSceneNow("Render");
    scene = eng->scenes().active();
    std::string error;
    auto gl = GlRenderer::Create(window, &error);
    ASSERT_TRUE(gl) << error;
    renderer = static_cast<GlRenderer*>(&InstallRenderer(*eng, std::move(gl)));
    ui = &eng->SetService(std::make_unique<UiFrame>());
    GameObject* cam = scene->CreateGameObject("Main Camera");
    cam->tag = "MainCamera";
    cam->transform.localPosition = Vec3(0, 0, -5);
    camera = cam->AddComponent<Camera>();
    camera->backgroundColor = background;
    camera->fieldOfView = 40;
}

void RenderFixture::TearDown() {
    eng.reset();
    if (window) Screen::SetVirtual(window->width(), window->height(), 96);
}

GameObject* RenderFixture::Add(const std::shared_ptr<Mesh>& mesh, const std::shared_ptr<Material>& material, Vec3 position,
                               Vec3 scale, Vec3 euler) {
    GameObject* go = scene->CreateGameObject(mesh ? mesh->name : "empty");
    go->transform.localPosition = position;
    go->transform.localScale = scale;
    go->transform.localRotation = QuatFromEuler(euler);
    go->AddComponent<MeshRenderer>(mesh, material);
    return go;
}

PixelImage RenderFixture::Frame() {
    eng->Step();
    return renderer->ReadFrame();
}

bool Near(Vec4 a, Vec4 b, float tolerance) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

std::string Describe(Vec4 c) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.3f, %.3f, %.3f, %.3f)", c.x, c.y, c.z, c.w);
    return buf;
}

}  // namespace rendertest
