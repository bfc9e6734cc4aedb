#include "Session.h"

#include "Profile.h"
#include "Script.h"

#include "Analytics/AnalyticsReport.h"
#include "Automation/AutoPlayer.h"
#include "Automation/TrayInvariants.h"
#include "Consent/ConsentGate.h"
#include "Core/Data/LevelList.h"
#include "Core/Presenter/GameplayController.h"
#include "Core/Presenter/LevelController.h"
#include "Core/Presenter/PrefabLibrary.h"
#include "Game.h"

#include "engine/app/Engine.h"
#include "engine/services/Services.h"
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
#include "packages/analytics-module/Runtime/Core/AnalyticsModule.h"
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

/// The analytics module is not in the middle of starting its clients (which opens their outboxes
/// and would otherwise land in the level's first frames). It may still wait for the install
/// parameters.
bool AnalyticsSettled() {
    using TModules::Analytics::AnalyticsModule;
    return AnalyticsModule::isInitialized() || !AnalyticsModule::isStarting();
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

engine::Result<std::string> ReadScriptFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return engine::Failure{"cannot read script '" + path + "'"};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

using Clock = std::chrono::steady_clock;

struct RunState {
    int matches = 0;
    std::string result = "unfinished";
    double endedAt = -1;
};

/// What one run carries from step to step.
struct Run {
    explicit Run(const SessionOptions& options) : o(options) {}
    const SessionOptions& o;
    Clock::time_point processStart = Clock::now();
    std::vector<ScriptCommand> script;
    bool wantsPixels = false;
    std::filesystem::path dataDir;
    std::unique_ptr<engine::DataFolderLock> folderLock;
    uint64_t seed = 0;
    std::shared_ptr<engine::Window> window;
    std::unique_ptr<engine::Renderer> renderer;
    engine::Renderer* rendererRaw = nullptr;
    engine::GlRenderer* glRenderer = nullptr;  // the window's renderer, for the frame capture
    Clock::time_point windowOpenedAt = processStart;
    engine::InjectedInput* injected = nullptr;
    RunState state;
    int level = -1;
    int pendingLevel = -1;  // a named level is played once the first scene's consent step is done
    FrameProfile profile;
    double spawnedMs = -1;  // process start to the level spawned
    double spawnedAt = -1;  // game time at which the level spawned
    double analyticsSessionSeconds = 0;  // the analytics session's length just before the quit closed it
    engine::Renderer* drawing = nullptr;  // the null renderer in headless runs
    // Headless runs: the bot, the tray checks of a storm, and where the script stands.
    std::optional<trayful::AutoPlayer> bot;
    trayful::TrayInvariants trayRules;
    int trayFaults = 0;
    std::string firstTrayFault;
    std::string ended = "time limit";
    double buttonWaitSince = -1;
    int taps = 0;
    size_t next = 0;
    double waitUntil = -1;
    int framesLeft = 0;
    bool quit = false;
};

/// The script file, read and parsed; 0, or the failure's exit code.
int LoadScript(Run& r) {
    const SessionOptions& o = r.o;
    if (!o.scriptFile.empty()) {
        auto text = ReadScriptFile(o.scriptFile);
        if (!text) return Fail(text.error());
        auto parsed = ParseScript(*text, o.scriptFile);
        if (!parsed) return Fail(parsed.error());
        r.script = std::move(parsed).value();
    }
    r.wantsPixels = !o.screenshotFile.empty() || !o.recordFolder.empty();
    for (auto& c : r.script)
        if (c.kind == ScriptCommand::Kind::Screenshot) r.wantsPixels = true;
    return 0;
}

/// The player's data folder, locked, with the outboxes beside it, and the trace file.
int OpenDataFolder(Run& r) {
    const SessionOptions& o = r.o;
    std::string folderError;
    r.dataDir = engine::ResolveDataFolder(o.dataDir, &folderError);
    if (r.dataDir.empty()) return Fail(folderError);
    auto lock = engine::DataFolderLock::Acquire(r.dataDir);
    if (!lock) return Fail(lock.error());
    r.folderLock = std::move(lock).value();
    // The outside services' clients keep their outboxes beside the player's store.
    sdk::SetOutboxFolder(r.dataDir);
    if (!o.traceFile.empty()) {
        std::string error;
        if (!engine::Trace::OpenFile(o.traceFile, &error)) return Fail(error);
    }
    return 0;
}

void SeedRandom(Run& r) {
    const SessionOptions& o = r.o;
    // Every launch of the window lays out a new heap unless a seed is asked for; headless runs
    // stay repeatable.
    r.seed = o.headless || o.seedGiven
                 ? o.seed
                 : static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    engine::Random::Seed(r.seed);
}

/// A window for play and for pixels; headless runs without pixels need no display at all.
int OpenDisplay(Run& r) {
    const SessionOptions& o = r.o;
    if (!o.headless || r.wantsPixels) {
        std::string error;
        engine::WindowOptions wo;
        wo.hidden = o.headless;
        wo.vsync = !o.headless;
        // Pictures come at the size asked for, and so does a window whose size the player chose.
        wo.followResolutionRequests = !o.headless && !o.sizeGiven;
        r.windowOpenedAt = Clock::now();
        r.window = engine::Window::Open(o.width, o.height, "Trayful", &error, wo);
        if (!r.window) return Fail(error);
        // Play on a software rasterizer keeps its frame rate without multisampling; pictures
        // (headless) keep it, their time does not matter.
        engine::GlRendererOptions glOptions;
        if (!o.headless) glOptions.softwareSamples = 0;
        auto gl = engine::GlRenderer::Create(r.window, &error, glOptions);
        if (!gl) return Fail(error);
        r.glRenderer = gl.get();
        r.renderer = std::move(gl);
    } else {
        engine::Screen::SetVirtual(1080, 1920, 420);
    }
    return 0;
}

engine::EngineConfig EngineConfigFor(const SessionOptions& o) {
    engine::EngineConfig config;
    config.headless = o.headless;
    if (!o.headless) config.clock = std::make_shared<engine::RealClock>();
    return config;
}

/// The standard systems, the input source (injected in headless runs), the store and the mixer.
void InstallEngineServices(Run& r, engine::Engine& eng) {
    const SessionOptions& o = r.o;
    r.rendererRaw = r.renderer.get();
    engine::InstallServices(eng, std::move(r.renderer));
    engine::InputSystem* input = eng.FindService<engine::InputSystem>();
    if (o.headless) {
        auto source = std::make_unique<engine::InjectedInput>();
        r.injected = source.get();
        input->SetSource(std::move(source));
    } else {
        input->SetSource(std::make_unique<engine::SdlInputSource>(r.window));
    }
    engine::InstallStore(eng, engine::KeyValueStore::OpenFile(r.dataDir / "trayful.sqlite"));
    engine::AudioMixer::Install(eng, {.driver = o.headless ? "dummy" : ""});
}

trayful::GameSetup GameSetupFor(const Run& r) {
    const SessionOptions& o = r.o;
    trayful::GameSetup setup;
    setup.renderer = r.rendererRaw;
    setup.rotatingCursor = o.rotatingCursor;
    setup.recordFolder = o.recordFolder;
    setup.analytics = o.analytics;
    if (!o.assetsRoot.empty()) setup.assetsRoot = o.assetsRoot;
    return setup;
}

/// The level asked for (or the first one in headless runs), checked against the catalogue.
int ChooseLevel(Run& r) {
    const SessionOptions& o = r.o;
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
    r.level = level;
    r.pendingLevel = level;
    return 0;
}

void EndFrame(Run& r, engine::Engine& eng) {
    trayful::GameplayController* c = trayful::GameplayController::Instance();
    bool spawned = c && c->currentLevel;
    if (spawned && r.spawnedAt < 0) r.spawnedAt = eng.time().unscaledTime;
    r.profile.EndFrame(spawned, spawned ? eng.time().unscaledTime - r.spawnedAt : 0,
                       r.drawing ? r.drawing->lastFrameStats().drawCalls : 0);
}

void StartPendingLevel(Run& r, engine::Engine& eng) {
    if (r.pendingLevel < 0) return;
    if (!ConsentDone(eng) || !AnalyticsSettled()) return;
    trayful::LevelController::Instance()->_currentLevelIndex = r.pendingLevel;
    eng.scenes().LoadScene(trayful::kGameplayScene);
    r.profile.LevelLoadRequested();
    r.pendingLevel = -1;
}

/// Windowed play: real time, vsync-paced frames, until the window closes or Escape quits.
int PlayWindowed(Run& r, engine::Engine& eng) {
    const SessionOptions& o = r.o;
    auto first = Clock::now();
    bool printed = false;
    while (!engine::Application::QuitRequested()) {
        StartPendingLevel(r, eng);
        if (o.profile) r.profile.BeginFrame();
        eng.Frame();
        if (o.profile) EndFrame(r, eng);
        // Focus lost or minimised: the application is in the background, as a phone's would be.
        if (r.window->inForeground() == eng.paused()) eng.SetPaused(!r.window->inForeground());
        if (trayful::GameplayController* gc = trayful::GameplayController::Instance(); gc && gc->currentLevel && r.spawnedMs < 0)
            r.spawnedMs = std::chrono::duration<double, std::milli>(Clock::now() - r.processStart).count();  // spawned and drawn
        if (o.printStartup && !printed) {
            printed = true;
            double ms = std::chrono::duration<double, std::milli>(Clock::now() - r.processStart).count();
            double frameMs = std::chrono::duration<double, std::milli>(Clock::now() - first).count();
            double windowMs = std::chrono::duration<double, std::milli>(Clock::now() - r.windowOpenedAt).count();
            std::printf("{\"startup_ms\":%.1f,\"window_to_first_frame_ms\":%.1f,\"first_frame_ms\":%.1f,\"gl\":\"%s\"}\n",
                        ms, windowMs, frameMs, r.window->glDescription().c_str());
            std::fflush(stdout);
        }
    }
    eng.NotifyQuit();
    // The figures first: the capture's buffers are not the game's memory.
    nlohmann::ordered_json summary = nlohmann::ordered_json::object();
    if (o.profile && !o.quiet) {
        summary["spawn_ms"] = std::round(r.spawnedMs * 10) / 10;
        summary["profile"] = r.profile.Summary();
    }
    if (!o.captureFile.empty()) {
        std::string error;
        if (!r.glRenderer->WriteFrameCapture(o.captureFile, &error)) return Fail(error, 1);
    }
    if (o.profile && !o.quiet) std::printf("%s\n", summary.dump().c_str());
    return 0;
}

/// The bot's consent answers: accept the terms, close the ads question.
void AnswerConsentAsTheBot(Run& r, engine::Engine& eng) {
    for (auto [popup, answer] : {std::pair{"LegalTerms", "ACCEPT"}, std::pair{"PersonalizedAds", "CANCEL"}}) {
        engine::GameObject* root = eng.Find(popup);
        engine::Button* b = root ? FindButton(eng, root, answer) : nullptr;
        if (!b) continue;
        r.injected->Tap(ButtonCentre(*b));
        engine::Trace::Emit("tap", {{"by", "autoplay"}, {"button", std::string(popup) + " " + answer}});
        break;
    }
}

/// Runs script commands until one needs frames to pass; 0, or the failure's exit code.
int RunScriptCommands(Run& r, engine::Engine& eng, trayful::GameplayController* gc) {
    const SessionOptions& o = r.o;
    engine::InjectedInput* injected = r.injected;
    auto now = [&] { return eng.time().unscaledTime; };
    while (!r.script.empty() && r.next < r.script.size() && r.waitUntil < 0 && r.framesLeft == 0 && !r.quit) {
        const ScriptCommand& c = r.script[r.next++];
        switch (c.kind) {
            case ScriptCommand::Kind::Tap:
                injected->Tap({float(c.x), float(c.y)});
                engine::Trace::Emit("tap", {{"x", c.x}, {"y", c.y}, {"by", "script"}});
                ++r.taps;
                r.framesLeft = 2;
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
                            ++r.taps;
                            r.framesLeft = 2;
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
                    if (r.buttonWaitSince < 0) r.buttonWaitSince = now();
                    if (now() - r.buttonWaitSince > kButtonWaitSeconds)
                        return Fail(o.scriptFile + ":" + std::to_string(c.line) + ": no active button for '" + what + "' within " +
                                    std::to_string(static_cast<int>(kButtonWaitSeconds)) + " s");
                    --r.next;
                    r.framesLeft = 1;
                    break;
                }
                r.buttonWaitSince = -1;
                engine::Vec2 at = ButtonCentre(*button);
                injected->Tap(at);
                engine::Trace::Emit("tap", {{"x", at.x}, {"y", at.y}, {"by", "script"}, {"button", what}});
                ++r.taps;
                r.framesLeft = 2;
                break;
            }
            case ScriptCommand::Kind::Wait: r.waitUntil = now() + c.x; break;
            case ScriptCommand::Kind::Frames: r.framesLeft = static_cast<int>(c.x); break;
            case ScriptCommand::Kind::Key: {
                engine::KeyCode k = *engine::KeyFromName(c.text);
                injected->Press(k);
                injected->Release(k);
                r.framesLeft = 1;
                break;
            }
            case ScriptCommand::Kind::Pause: eng.SetPaused(true); break;
            case ScriptCommand::Kind::Resume: eng.SetPaused(false); break;
            case ScriptCommand::Kind::Screenshot: {
                std::string error;
                if (!r.rendererRaw || !r.rendererRaw->SaveScreenshot(c.text, &error))
                    engine::Log::Error("screenshot '" + c.text + "': " + error);
                else
                    engine::Trace::Emit("screenshot", {{"file", c.text}});
                break;
            }
            case ScriptCommand::Kind::Quit:
                r.quit = true;
                r.ended = "quit";
                break;
        }
    }
    return 0;
}

/// A run ends by itself even when nobody answers a popup: the limit counts from the start.
double TimeLimit(const Run& r) {
    double limit = r.o.maxSeconds;
    if (limit <= 0) {
        limit = 180.0 + 15.0;
        if (trayful::LevelList* levels = trayful::LevelList::Get(); levels && r.level >= 0 && r.level < static_cast<int>(levels->Items.size()))
            if (trayful::LevelData* data = levels->Items[static_cast<size_t>(r.level)].Get()) limit = data->seconds + 15.0;
    }
    return limit;
}

/// Headless: a manual clock at 60 frames a second, the bot or the script at the controls; 0, or
/// the failure's exit code.
int PlayHeadless(Run& r, engine::Engine& eng) {
    const SessionOptions& o = r.o;
    if (o.autoplay || !o.screenshotFile.empty()) {
        r.bot.emplace(*r.injected);
        r.bot->pauseFrames = o.botPauseFrames;
        if (o.storm) r.bot->EnableStorm(r.seed);
    }
    const double limit = TimeLimit(r);
    auto now = [&] { return eng.time().unscaledTime; };
    for (long frame = 0; !r.quit; ++frame) {
        trayful::GameplayController* gc = trayful::GameplayController::Instance();
        if (gc && r.spawnedMs < 0 && gc->currentLevel)
            r.spawnedMs = std::chrono::duration<double, std::milli>(Clock::now() - r.processStart).count();
        if (gc && gc->levelEnded() && r.state.endedAt < 0) r.state.endedAt = now();
        StartPendingLevel(r, eng);
        if (r.bot && frame % 10 == 0 && !ConsentDone(eng)) AnswerConsentAsTheBot(r, eng);
        if (r.bot) r.bot->Tick();
        if (int failed = RunScriptCommands(r, eng, gc)) return failed;
        if (r.quit) break;
        if (o.profile) r.profile.BeginFrame();
        eng.Step(kFrame);
        if (o.profile) EndFrame(r, eng);
        if (o.storm)
            if (trayful::GameplayController* level = trayful::GameplayController::Instance()) {
                auto broken = r.trayRules.Check(*level);
                if (!broken.empty() && r.trayFaults++ == 0) {
                    r.firstTrayFault = "t=" + std::to_string(now()) + ": " + broken.front();
                    engine::Log::Error("tray: " + r.firstTrayFault);
                }
            }
        if (r.framesLeft > 0) --r.framesLeft;
        if (r.waitUntil >= 0 && now() + 1e-9 >= r.waitUntil) r.waitUntil = -1;
        if (engine::Application::QuitRequested()) {
            r.ended = "quit";
            break;
        }
        bool scriptDone = r.script.empty() || (r.next >= r.script.size() && r.waitUntil < 0 && r.framesLeft == 0);
        if (!o.screenshotFile.empty() && now() >= o.screenshotAfter) {
            std::string error;
            if (!r.rendererRaw->SaveScreenshot(o.screenshotFile, &error)) return Fail("screenshot: " + error);
            r.ended = "screenshot";
            break;
        }
        if (o.screenshotFile.empty()) {
            // A run ends 2.5 s after the level did (the win popup shows 2 s after the win), when
            // the script has nothing left and no bot plays, or at the time limit.
            if (r.state.endedAt >= 0 && now() > r.state.endedAt + 2.5) {
                r.ended = "level ended";
                break;
            }
            if (!r.bot && !r.script.empty() && scriptDone) {
                r.ended = "script done";
                break;
            }
            if (now() > limit) break;
        }
    }
    // The session's length as it stood before the quit closed it.
    r.analyticsSessionSeconds = o.analytics ? trayful::AnalyticsReport::Current().sessionSeconds : 0;
    eng.NotifyQuit();
    return 0;
}

/// The JSON summary of a headless run (printed unless quiet, and copied into `out`), then the
/// trace closed; the run's exit code.
int Summarize(Run& r, engine::Engine& eng, SessionResult* out) {
    const SessionOptions& o = r.o;
    auto now = [&] { return eng.time().unscaledTime; };
    const int level = r.level;
    const std::string& ended = r.ended;
    const int taps = r.taps;
    const std::optional<trayful::AutoPlayer>& bot = r.bot;
    const uint64_t seed = r.seed;
    const int trayFaults = r.trayFaults;
    const std::string& firstTrayFault = r.firstTrayFault;
    const double spawnedMs = r.spawnedMs;
    FrameProfile& profile = r.profile;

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
    if (o.analytics) {
        trayful::AnalyticsReport report = trayful::AnalyticsReport::Current();
        report.sessionSeconds = r.analyticsSessionSeconds;
        summary["analytics"] = report.ToJson();
    }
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

}  // namespace

const std::string& LastSessionFailure() { return g_lastFailure; }

int RunSession(const SessionOptions& o, SessionResult* out) {
    g_lastFailure.clear();
    Run run(o);
    if (int failed = LoadScript(run)) return failed;
    if (int failed = OpenDataFolder(run)) return failed;
    SeedRandom(run);
    if (int failed = OpenDisplay(run)) return failed;

    engine::Engine eng(EngineConfigFor(o));
    InstallEngineServices(run, eng);
    trayful::Game game(eng, GameSetupFor(run));
    game.PrepareLevels();
    if (!game.Start()) return Fail("the first scene could not be loaded");
    if (int failed = ChooseLevel(run)) return failed;
    run.profile.Reserve(64 * 60 * 10);
    run.drawing = engine::FindRenderer(eng);

    if (!o.headless) return PlayWindowed(run, eng);
    if (int failed = PlayHeadless(run, eng)) return failed;
    return Summarize(run, eng, out);
}

}  // namespace trayfulapp
