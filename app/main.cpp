// The trayful executable. For now: runs an empty scene headless and prints a JSON summary.
#include "engine/app/Engine.h"
#include "engine/log/Log.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    int frames = 60;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "run" || a == "--headless") continue;
        if (a == "--frames" && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
            continue;
        }
        std::fprintf(stderr, "trayful: unknown argument '%s'\n", a.c_str());
        return 2;
    }
    engine::Engine eng;
    eng.scenes().Register("Empty", [](engine::Scene&) {});
    eng.scenes().LoadSceneNow("Empty");
    eng.StepFrames(frames);
    nlohmann::ordered_json summary = {{"scene", eng.scenes().active()->name()},
                                      {"frames", eng.time().frameCount},
                                      {"seconds", eng.time().unscaledTime}};
    std::printf("%s\n", summary.dump().c_str());
    return 0;
}
