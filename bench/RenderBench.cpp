// Rendering: cold start of the window to its first presented frame, and the steady frame of a
// full tray (300 items of 24 kinds, a glass box and a HUD) with GL and with the null renderer.
// The GL cases need a display: run under `xvfb-run -a -s "-screen 0 1280x1024x24"`.
#include "engine/app/Engine.h"
#include "engine/camera/Camera.h"
#include "engine/camera/Screen.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/render/GlRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Meshes.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/Window.h"
#include "engine/ui/UiDrawList.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace engine;

namespace {

// A whole engine around one scene, built the same way for the GL and the null cases. A benchmark
// makes a Tray, calls Fill once, installs a renderer in eng and then calls Step for its frames.
// scene and ui are plain pointers to things that eng hands out, so neither may be used after the
// Tray is gone.
struct Tray {
    Engine eng;
    Scene* scene;
    UiFrame* ui;
    Tray() {
        // The scene's builder is empty, so loading it adds nothing: the camera comes from this
        // constructor and the items from Fill. Registering comes before loading, and loading
        // before active() is asked.
        eng.scenes().Register("Bench", [](Scene&) {});
        eng.scenes().LoadSceneNow("Bench");
        scene = eng.scenes().active();
        ui = &eng.SetService(std::make_unique<UiFrame>());
        GameObject* cam = scene->CreateGameObject("Main Camera");
        cam->tag = "MainCamera";
        cam->transform.localPosition = Vec3(0, 10, -6);
        cam->transform.localRotation = QuatFromEuler(Vec3(60, 0, 0));
        cam->AddComponent<Camera>();
    }
    void Fill(int items) {
        std::vector<std::shared_ptr<Material>> kinds;
        // Red rises while blue falls: kind 0 is (0, 0.6, 1) and kind 12 is (0.5, 0.6, 0.5). Items
        // of a kind share one material, so 300 items use 24 materials: kinds 0 to 11 get 13 items
        // and the others 12.
        for (int k = 0; k < 24; ++k) kinds.push_back(Material::Lit(Vec4(k / 24.0f, 0.6f, 1 - k / 24.0f, 1)));
        for (int i = 0; i < items; ++i) {
            GameObject* go = scene->CreateGameObject("item");
            // Integer division lays the items out 15 to a row and 10 rows to a layer. Item 299 is
            // in column 14, layer 1, row 9, which puts it at (2.6, 0.5, 3.2).
            go->transform.localPosition = Vec3((i % 15) * 0.4f - 3, (i / 150) * 0.5f, ((i / 15) % 10) * 0.8f - 4);
            go->transform.localScale = Vec3(0.5f);
            // Mesh and material take the same index, so a kind is a fixed pair of both.
            // Meshes::All() must hold at least 24 shapes for this index.
            go->AddComponent<MeshRenderer>(Meshes::Get(Meshes::All()[size_t(i % 24)]), kinds[size_t(i % 24)]);
        }
        GameObject* box = scene->CreateGameObject("box");
        box->transform.localScale = Vec3(7, 2, 9);
        box->AddComponent<MeshRenderer>(Meshes::Cube(), Material::Transparent(Vec4(0.8f, 0.9f, 1, 0.2f)));
        // One white texture is shared by the seven icon draws below, three in the first loop and
        // four in the second.
        auto icon = Texture::Solid(64, 64, Vec4(1));
        ui->list().Add({.rect = {0, 1800, 1080, 120}, .color = {0, 0, 0, 0.5f}});
        ui->list().Add({.kind = UiDrawCommand::Kind::Text, .rect = {20, 1800, 300, 120}, .text = "Level 12", .fontSize = 48});
        ui->list().Add({.kind = UiDrawCommand::Kind::Text, .rect = {760, 1800, 300, 120}, .text = "01:59", .fontSize = 48});
        for (int i = 0; i < 3; ++i) {
            ui->list().Add({.rect = {300.0f + 150 * i, 1810, 90, 90}, .texture = icon});
            ui->list().Add({.kind = UiDrawCommand::Kind::Text, .rect = {300.0f + 150 * i, 1790, 90, 40}, .text = "x3", .fontSize = 28});
        }
        for (int i = 0; i < 4; ++i) {
            ui->list().Add({.rect = {60.0f + 250 * i, 40, 200, 200}, .color = {1, 0.8f, 0.2f, 1}});
            ui->list().Add({.rect = {80.0f + 250 * i, 60, 160, 160}, .texture = icon});
        }
    }
};

// The figures are those of one frame, the last one drawn, and are not summed over the iterations.
void Report(benchmark::State& state, const FrameStats& s) {
    state.counters["draw_calls"] = s.drawCalls;
    state.counters["instances"] = s.instances;
    state.counters["triangles"] = s.triangles;
}

// Window open, GL context, shaders, framebuffers, the first frame of a full tray drawn and
// presented: what a player waits for before the first picture.
void BM_WindowToFirstPresentedFrame(benchmark::State& state) {
    for (auto _ : state) {
        // The clock starts before the window opens and is read after ReadFrame. Taking down the
        // tray and the window falls outside the measured time.
        auto start = std::chrono::steady_clock::now();
        std::string error;
        // With vsync on, presenting could wait for the display and add its refresh to the figure.
        auto window = Window::Open(540, 960, "bench", &error, {.vsync = false});
        if (!window) {
            state.SkipWithError(error.c_str());
            return;
        }
        {
            // The inner block ends the tray before window.reset() below, so the engine goes while
            // the window is still held here.
            Tray tray;
            tray.Fill(300);
            auto gl = GlRenderer::Create(window, &error);
            if (!gl) {
                state.SkipWithError(error.c_str());
                return;
            }
            // InstallRenderer gives back the base Renderer, while ReadFrame is called on a
            // GlRenderer. The cast holds because the object passed in came from
            // GlRenderer::Create.
            GlRenderer& r = static_cast<GlRenderer&>(InstallRenderer(tray.eng, std::move(gl)));
            tray.eng.Step();
            benchmark::DoNotOptimize(r.ReadFrame().rgba.data());  // waits until the frame is really done
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            Report(state, r.lastFrameStats());
        }
        window.reset();
    }
}
// UseManualTime makes the benchmark report what SetIterationTime was given. The count is fixed at
// five because one iteration sets up and tears down everything.
BENCHMARK(BM_WindowToFirstPresentedFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_GlFrame300Items(benchmark::State& state) {
    std::string error;
    auto window = Window::Open(540, 960, "bench", &error, {.vsync = false});
    if (!window) {
        state.SkipWithError(error.c_str());
        return;
    }
    Tray tray;
    tray.Fill(300);
    auto gl = GlRenderer::Create(window, &error);
    if (!gl) {
        state.SkipWithError(error.c_str());
        return;
    }
    Renderer& r = InstallRenderer(tray.eng, std::move(gl));
    // One frame before the loop keeps first-frame work out of the timed steps.
    tray.eng.Step();
    for (auto _ : state) tray.eng.Step();
    Report(state, r.lastFrameStats());
}
BENCHMARK(BM_GlFrame300Items)->Unit(benchmark::kMillisecond);

void BM_NullFrame300Items(benchmark::State& state) {
    // This case opens no window, so the static screen state is reset before the tray is built.
    Screen::Reset();
    Tray tray;
    tray.Fill(300);
    Renderer& r = InstallRenderer(tray.eng, std::make_unique<NullRenderer>());
    tray.eng.Step();
    for (auto _ : state) tray.eng.Step();
    Report(state, r.lastFrameStats());
}
BENCHMARK(BM_NullFrame300Items)->Unit(benchmark::kMicrosecond);

void BM_BuildAllPrimitiveMeshes(benchmark::State& state) {
    // One iteration builds the full set of shapes, through Create and not the Get that Fill uses.
    // DoNotOptimize keeps the compiler from dropping results that nobody reads.
    for (auto _ : state)
        for (MeshShape s : Meshes::All()) benchmark::DoNotOptimize(Meshes::Create(s));
}
BENCHMARK(BM_BuildAllPrimitiveMeshes)->Unit(benchmark::kMillisecond);

}  // namespace
