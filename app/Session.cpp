#include "Session.h"

#include "Profile.h"
#include "Script.h"

#include "Automation/AutoPlayer.h"
#include "Automation/TrayInvariants.h"
#include "Consent/ConsentGate.h"
#include "Core/Data/LevelList.h"
#include "Core/Presenter/GameplayController.h"
#include "Core/Presenter/LevelController.h"
#include "Core/Presenter/PrefabLibrary.h"
#include "Game.h"

#include "engine/app/Engine.h"
#include "engine/app/Services.h"
#include "engine/app/StoreService.h"
#include "engine/audio/AudioMixer.h"
#include "engine/camera/Screen.h"
#include "engine/input/InjectedInput.h"
#include "engine/input/InputSystem.h"
#include "engine/input/KeyCode.h"
#include "engine/log/Log.h"
#include "engine/log/Trace.h"
#include "engine/platform/ApplicationInfo.h"
#include "engine/platform/Random.h"
#include "engine/render/GlRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/render/SdlInputSource.h"
#include "engine/render/Window.h"
#include "engine/storage/DataFolder.h"
#include "engine/storage/DataFolderLock.h"
#include "engine/storage/KeyValueStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/core/Scene.h"
#include "engine/physics/Collider.h"
#include "sdk/outbox/Outbox.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <sys/resource.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace trayfulapp {

namespace {

constexpr double kFrame = 1.0 / 60.0;
/// How long `click` and `answer` wait for their button to appear.
constexpr double kButtonWaitSeconds = 10.0;

/// An active, interactable button named `name` under `root` (or anywhere when root is null).
engine::Button* FindButton(engine::Engine& eng, engine::GameObject* root, const std::string& name) {
    std::vector<engine::Button*> buttons;
    if (root) root->GetComponentsInChildren<engine::Button>(buttons);
    else buttons = eng.FindObjectsOfType<engine::Button>();
    for (engine::Button* b : buttons)
        if (b->gameObject().name == name && b->isActiveAndEnabled() && b->gameObject().GetComponent<engine::RectTransform>())
            return b;
    return nullptr;
}

bool ConsentDone(engine::Engine& eng) {
    trayful::ConsentGate* gate = eng.FindObjectOfType<trayful::ConsentGate>();
    return !gate || gate->Done();
}

/// The centre of a button's rectangle, in screen pixels: where a tap on it goes.
engine::Vec2 ButtonCentre(const engine::Button& button) {
    engine::Rect r = button.gameObject().GetComponent<engine::RectTransform>()->WorldRect();
    return {r.x + r.width / 2, r.y + r.height / 2};
}

std::string g_lastFailure;

int Fail(const std::string& message, int code = 2) {
    g_lastFailure = message;
    std::fprintf(stderr, "trayful: %s\n", message.c_str());
    return code;
}

struct RunState {
    int matches = 0;
    std::string result = "unfinished";
    double endedAt = -1;
};

std::string ReadFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read script '" + path + "'";
        return {};
    }
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

const std::string& LastSessionFailure() { return g_lastFailure; }

int RunSession(const SessionOptions& o, SessionResult* out) {
    using Clock = std::chrono::steady_clock;
    auto processStart = Clock::now();
    g_lastFailure.clear();

    std::vector<ScriptCommand> script;
    if (!o.scriptFile.empty()) {
        std::string error;
        std::string text = ReadFile(o.scriptFile, error);
        if (!error.empty()) return Fail(error);
        auto parsed = ParseScript(text, o.scriptFile, error);
        if (!parsed) return Fail(error);
        script = std::move(*parsed);
    }
    bool wantsPixels = !o.screenshotFile.empty() || !o.recordFolder.empty();
    for (auto& c : script)
        if (c.kind == ScriptCommand::Kind::Screenshot) wantsPixels = true;

    std::string folderError;
    std::filesystem::path dataDir = engine::ResolveDataFolder(o.dataDir, &folderError);
    if (dataDir.empty()) return Fail(folderError);
    std::unique_ptr<engine::DataFolderLock> folderLock = engine::DataFolderLock::Acquire(dataDir, &folderError);
    if (!folderLock) return Fail(folderError);
    // The outside services' clients keep their outboxes beside the player's store.
    sdk::SetOutboxFolder(dataDir);
    if (!o.traceFile.empty()) {
        std::string error;
        if (!engine::Trace::OpenFile(o.traceFile, &error)) return Fail(error);
    }
    // Every launch of the window lays out a new heap unless a seed is asked for; headless runs
    // stay repeatable.
    const uint64_t seed = o.headless || o.seedGiven
                              ? o.seed
                              : static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    engine::Random::Seed(seed);

    // A window for play and for pixels; headless runs without pixels need no display at all.
    std::shared_ptr<engine::Window> window;
    std::unique_ptr<engine::Renderer> renderer;
    engine::GlRenderer* glRenderer = nullptr;
    Clock::time_point windowOpenedAt = processStart;
    if (!o.headless || wantsPixels) {
        std::string error;
        engine::WindowOptions wo;
        wo.hidden = o.headless;
        wo.vsync = !o.headless;
        // Pictures come at the size asked for, and so does a window whose size the player chose.
        wo.followResolutionRequests = !o.headless && !o.sizeGiven;
        windowOpenedAt = Clock::now();
        window = engine::Window::Open(o.width, o.height, "Trayful", &error, wo);
        if (!window) return Fail(error);
        auto gl = engine::GlRenderer::Create(window, &error);
        if (!gl) return Fail(error);
        glRenderer = gl.get();
        renderer = std::move(gl);
    } else {
        engine::Screen::SetVirtual(1080, 1920, 420);
    }

    engine::EngineConfig config;
    config.headless = o.headless;
    if (!o.headless) config.clock = std::make_shared<engine::RealClock>();
    engine::Engine eng(config);
    engine::Renderer* rendererRaw = renderer.get();
    engine::InstallServices(eng, std::move(renderer));
    engine::InjectedInput* injected = nullptr;
    if (o.headless) {
        auto source = std::make_unique<engine::InjectedInput>();
        injected = source.get();
        engine::InputSystem::Find()->SetSource(std::move(source));
    } else {
        engine::InputSystem::Find()->SetSource(std::make_unique<engine::SdlInputSource>(window));
    }
    engine::InstallStore(eng, engine::KeyValueStore::OpenFile(dataDir / "trayful.sqlite"));
    engine::AudioMixer::Install(eng, {.driver = o.headless ? "dummy" : ""});

    trayful::GameSetup setup;
    setup.renderer = rendererRaw;
    setup.rotatingCursor = o.rotatingCursor;
    setup.recordFolder = o.recordFolder;
    if (!o.assetsRoot.empty()) setup.assetsRoot = o.assetsRoot;
    trayful::Game game(eng, setup);

    RunState state;
    game.PrepareLevels();
    if (!game.Start()) return Fail("the first scene could not be loaded");
    int level = o.level >= 0 ? o.level : (o.headless && !o.menu ? 0 : -1);
    if (level >= 0) {
        trayful::LevelList* levels = trayful::LevelList::Get();
        int count = levels ? static_cast<int>(levels->Items.size()) : 0;
        if (level >= count)
            return Fail("--level " + std::to_string(level) + ": there are " + std::to_string(count) + " levels, numbered 0 to " +
                        std::to_string(count - 1));
        if (std::string problem = levels->LevelProblem(level); !problem.empty())
            return Fail("--level " + std::to_string(level) + " cannot be played: " + problem);
    }
    // A named level is played once the first scene's consent step is done.
    int pendingLevel = level;
    FrameProfile profile;
    profile.Reserve(64 * 60 * 10);
    double spawnedMs = -1;  // process start to the level spawned
    double spawnedAt = -1;  // game time at which the level spawned
    engine::Renderer* drawing = engine::FindRenderer(eng);  // the null renderer in headless runs
    auto endFrame = [&] {
        trayful::GameplayController* c = trayful::GameplayController::Instance();
        bool spawned = c && c->currentLevel;
        if (spawned && spawnedAt < 0) spawnedAt = eng.time().unscaledTime;
        profile.EndFrame(spawned, spawned ? eng.time().unscaledTime - spawnedAt : 0, drawing ? drawing->lastFrameStats().drawCalls : 0);
    };
    auto startPendingLevel = [&] {
        if (pendingLevel < 0) return;
        if (!ConsentDone(eng)) return;
        trayful::LevelController::Instance()->_currentLevelIndex = pendingLevel;
        eng.scenes().LoadScene(trayful::kGameplayScene);
        profile.LevelLoadRequested();
        pendingLevel = -1;
    };

    if (!o.headless) {
        // Windowed play: real time, vsync-paced frames, until the window closes or Escape quits.
        auto first = Clock::now();
        bool printed = false;
        while (!engine::Application::QuitRequested()) {
            startPendingLevel();
            if (o.profile) profile.BeginFrame();
            eng.Frame();
            if (o.profile) endFrame();
            if (trayful::GameplayController* gc = trayful::GameplayController::Instance(); gc && gc->currentLevel && spawnedMs < 0)
                spawnedMs = std::chrono::duration<double, std::milli>(Clock::now() - processStart).count();  // spawned and drawn
            if (o.printStartup && !printed) {
                printed = true;
                double ms = std::chrono::duration<double, std::milli>(Clock::now() - processStart).count();
                double frameMs = std::chrono::duration<double, std::milli>(Clock::now() - first).count();
                double windowMs = std::chrono::duration<double, std::milli>(Clock::now() - windowOpenedAt).count();
                std::printf("{\"startup_ms\":%.1f,\"window_to_first_frame_ms\":%.1f,\"first_frame_ms\":%.1f,\"gl\":\"%s\"}\n",
                            ms, windowMs, frameMs, window->glDescription().c_str());
                std::fflush(stdout);
            }
        }
        eng.NotifyQuit();
        // The figures first: the capture's buffers are not the game's memory.
        nlohmann::ordered_json summary = nlohmann::ordered_json::object();
        if (o.profile && !o.quiet) {
            summary["spawn_ms"] = std::round(spawnedMs * 10) / 10;
            summary["profile"] = profile.Summary();
        }
        if (!o.captureFile.empty()) {
            std::string error;
            if (!glRenderer->WriteFrameCapture(o.captureFile, &error)) return Fail(error, 1);
        }
        if (o.profile && !o.quiet) std::printf("%s\n", summary.dump().c_str());
        return 0;
    }

    // Headless: a manual clock at 60 frames a second, the bot or the script at the controls.
    std::optional<trayful::AutoPlayer> bot;
    if (o.autoplay || !o.screenshotFile.empty()) {
        bot.emplace(*injected);
        bot->pauseFrames = o.botPauseFrames;
        if (o.storm) bot->EnableStorm(seed);
    }
    trayful::TrayInvariants trayRules;
    int trayFaults = 0;
    std::string firstTrayFault;
    // A run ends by itself even when nobody answers a popup: the limit counts from the start.
    double limit = o.maxSeconds;
    if (limit <= 0) {
        limit = 180.0 + 15.0;
        if (trayful::LevelList* levels = trayful::LevelList::Get(); levels && level >= 0 && level < static_cast<int>(levels->Items.size()))
            if (trayful::LevelData* data = levels->Items[static_cast<size_t>(level)].Get()) limit = data->seconds + 15.0;
    }
    std::string ended = "time limit";
    double buttonWaitSince = -1;
    int taps = 0;
    size_t next = 0;
    double waitUntil = -1;
    int framesLeft = 0;
    bool quit = false;
    auto now = [&] { return eng.time().unscaledTime; };
    for (long frame = 0; !quit; ++frame) {
        trayful::GameplayController* gc = trayful::GameplayController::Instance();
        if (gc && spawnedMs < 0 && gc->currentLevel)
            spawnedMs = std::chrono::duration<double, std::milli>(Clock::now() - processStart).count();
        if (gc && gc->levelEnded() && state.endedAt < 0) state.endedAt = now();
        startPendingLevel();
        if (bot && frame % 10 == 0 && !ConsentDone(eng)) {
            // The bot's consent answers: accept the terms, close the ads question.
            for (auto [popup, answer] : {std::pair{"LegalTerms", "ACCEPT"}, std::pair{"PersonalizedAds", "CANCEL"}}) {
                engine::GameObject* root = eng.Find(popup);
                engine::Button* b = root ? FindButton(eng, root, answer) : nullptr;
                if (!b) continue;
                injected->Tap(ButtonCentre(*b));
                engine::Trace::Emit("tap", {{"by", "autoplay"}, {"button", std::string(popup) + " " + answer}});
                break;
            }
        }
        if (bot) bot->Tick();
        // Script: run commands until one needs frames to pass.
        while (!script.empty() && next < script.size() && waitUntil < 0 && framesLeft == 0 && !quit) {
            const ScriptCommand& c = script[next++];
            switch (c.kind) {
                case ScriptCommand::Kind::Tap:
                    injected->Tap({float(c.x), float(c.y)});
                    engine::Trace::Emit("tap", {{"x", c.x}, {"y", c.y}, {"by", "script"}});
                    ++taps;
                    framesLeft = 2;
                    break;
                case ScriptCommand::Kind::TapItem: {
                    bool found = false;
                    if (gc)
                        for (auto& ref : gc->_levelObjects) {
                            trayful::SelectItemTest* item = ref.Get();
                            if (!item || item->gameObject().name != c.text) continue;
                            auto* col = item->gameObject().GetComponent<engine::Collider>();
                            if (!col || !col->enabled()) continue;
                            if (auto at = trayful::AutoPlayer::VisiblePoint(*item)) {
                                injected->Tap(*at);
                                engine::Trace::Emit("tap", {{"x", at->x}, {"y", at->y}, {"by", "script"}, {"item", c.text}});
                                ++taps;
                                framesLeft = 2;
                                found = true;
                                break;
                            }
                        }
                    if (!found)
                        engine::Log::Warning(o.scriptFile + ":" + std::to_string(c.line) + ": no visible '" + c.text + "' to tap");
                    break;
                }
                case ScriptCommand::Kind::Click:
                case ScriptCommand::Kind::Answer: {
                    engine::GameObject* root = nullptr;
                    std::string what = c.text;
                    if (c.kind == ScriptCommand::Kind::Answer) {
                        root = eng.Find(c.text);
                        what = c.text + " " + c.text2;
                    }
                    engine::Button* button = FindButton(eng, root, c.kind == ScriptCommand::Kind::Answer ? c.text2 : c.text);
                    if (!button) {
                        // Popups and buttons come and go with the game: wait for this one a while.
                        if (buttonWaitSince < 0) buttonWaitSince = now();
                        if (now() - buttonWaitSince > kButtonWaitSeconds)
                            return Fail(o.scriptFile + ":" + std::to_string(c.line) + ": no active button for '" + what + "' within " +
                                        std::to_string(static_cast<int>(kButtonWaitSeconds)) + " s");
                        --next;
                        framesLeft = 1;
                        break;
                    }
                    buttonWaitSince = -1;
                    engine::Vec2 at = ButtonCentre(*button);
                    injected->Tap(at);
                    engine::Trace::Emit("tap", {{"x", at.x}, {"y", at.y}, {"by", "script"}, {"button", what}});
                    ++taps;
                    framesLeft = 2;
                    break;
                }
                case ScriptCommand::Kind::Wait: waitUntil = now() + c.x; break;
                case ScriptCommand::Kind::Frames: framesLeft = static_cast<int>(c.x); break;
                case ScriptCommand::Kind::Key: {
                    engine::KeyCode k = *engine::KeyFromName(c.text);
                    injected->Press(k);
                    injected->Release(k);
                    framesLeft = 1;
                    break;
                }
                case ScriptCommand::Kind::Pause: eng.SetPaused(true); break;
                case ScriptCommand::Kind::Resume: eng.SetPaused(false); break;
                case ScriptCommand::Kind::Screenshot: {
                    std::string error;
                    if (!rendererRaw || !rendererRaw->SaveScreenshot(c.text, &error))
                        engine::Log::Error("screenshot '" + c.text + "': " + error);
                    else
                        engine::Trace::Emit("screenshot", {{"file", c.text}});
                    break;
                }
                case ScriptCommand::Kind::Quit:
                    quit = true;
                    ended = "quit";
                    break;
            }
        }
        if (quit) break;
        if (o.profile) profile.BeginFrame();
        eng.Step(kFrame);
        if (o.profile) endFrame();
        if (o.storm)
            if (trayful::GameplayController* level = trayful::GameplayController::Instance()) {
                auto broken = trayRules.Check(*level);
                if (!broken.empty() && trayFaults++ == 0) {
                    firstTrayFault = "t=" + std::to_string(now()) + ": " + broken.front();
                    engine::Log::Error("tray: " + firstTrayFault);
                }
            }
        if (framesLeft > 0) --framesLeft;
        if (waitUntil >= 0 && now() + 1e-9 >= waitUntil) waitUntil = -1;
        if (engine::Application::QuitRequested()) {
            ended = "quit";
            break;
        }
        bool scriptDone = script.empty() || (next >= script.size() && waitUntil < 0 && framesLeft == 0);
        if (!o.screenshotFile.empty() && now() >= o.screenshotAfter) {
            std::string error;
            if (!rendererRaw->SaveScreenshot(o.screenshotFile, &error)) return Fail("screenshot: " + error);
            ended = "screenshot";
            break;
        }
        if (o.screenshotFile.empty()) {
            // A run ends 2.5 s after the level did (the win popup shows 2 s after the win), when
            // the script has nothing left and no bot plays, or at the time limit.
            if (state.endedAt >= 0 && now() > state.endedAt + 2.5) {
                ended = "level ended";
                break;
            }
            if (!bot && !script.empty() && scriptDone) {
                ended = "script done";
                break;
            }
            if (now() > limit) break;
        }
    }
    eng.NotifyQuit();

    trayful::GameplayController* gc = trayful::GameplayController::Instance();
    nlohmann::ordered_json summary = nlohmann::ordered_json::object();
    summary["level"] = gc && gc->currentLevel ? gc->currentLevel->Index : level;
    std::string result = "unfinished";
    if (gc && gc->levelEnded()) result = gc->levelWon() ? "won" : "lost";
    summary["result"] = result;
    summary["ended"] = ended;
    if (gc && result == "lost")
        summary["lostBy"] = gc->loseReason() == trayful::LoseReason::TimeUp ? "time" : "tray full";
    summary["seconds"] = std::round(now() * 100) / 100;
    summary["timeLeft"] = gc ? std::round(gc->timer() * 100) / 100 : 0.0;
    summary["taps"] = taps + (bot ? bot->taps() : 0);
    summary["matches"] = gc ? gc->matchesMade() : 0;
    if (gc) {
        nlohmann::ordered_json objectives = nlohmann::ordered_json::array();
        for (auto& ref : gc->objectivesList())
            if (ref) objectives.push_back(ref->dataName);
        summary["objectives"] = objectives;
        std::map<std::string, int> perKind;
        for (auto* kind : gc->prefabList())
            if (kind) perKind[kind->dataName]++;
        nlohmann::ordered_json spawned = nlohmann::ordered_json::object();
        for (auto& [k, n] : perKind) spawned[k] = n;
        summary["spawned"] = spawned;
        summary["items"] = gc->prefabList().size();
        if (!gc->levelBuildErrors().empty()) summary["errors"] = gc->levelBuildErrors();
    }
    summary["seed"] = seed;
    if (o.storm) {
        summary["storm"] = {{"boosterTaps", bot ? bot->boosterTaps() : 0}, {"trayFaultFrames", trayFaults}};
        if (trayFaults > 0) summary["storm"]["firstTrayFault"] = firstTrayFault;
    }
    summary["spawn_ms"] = std::round(spawnedMs * 10) / 10;
    if (o.profile) summary["profile"] = profile.Summary();
    if (out) {
        out->level = summary["level"].get<int>();
        out->result = result;
        out->seconds = summary["seconds"].get<double>();
        out->timeLeft = summary["timeLeft"].get<double>();
        out->taps = summary["taps"].get<int>();
        out->matches = summary["matches"].get<int>();
        out->ended = ended;
        out->trayFaults = trayFaults;
        if (gc) out->buildErrors = gc->levelBuildErrors();
    }
    if (!o.quiet) std::printf("%s\n", summary.dump().c_str());
    // A trace or summary cut short by a full disk is not a completed run.
    std::string traceError;
    if (!engine::Trace::CloseFile(&traceError)) return Fail(traceError, 1);
    if (!o.quiet && std::fflush(stdout) != 0) return Fail(std::string("cannot write the summary: ") + std::strerror(errno), 1);
    return trayFaults > 0 ? 1 : 0;
}

}  // namespace trayfulapp
