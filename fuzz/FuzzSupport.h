#pragma once
// What the harnesses share: a quiet log, a headless engine on a pinned clock (records stamp
// instants), and the seed writer.
//
// Seeds come from the real writers rather than checked-in files, so they always have the current
// shape: run a harness with TRAYFUL_FUZZ_WRITE_SEEDS=DIR and it writes its seeds there and exits
// (scripts/fuzz does this before each run). The asset loader's seeds are the shipped assets.
#include "engine/app/Engine.h"
#include "engine/core/Clock.h"
#include "engine/log/Log.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace trayfulfuzz {

/// Once per process: the log off the console (every rejected input logs a line) and an engine.
inline engine::Engine& World() {
    static engine::Engine* engine = [] {
        engine::Log::SetConsoleEnabled(false);
        return new engine::Engine(
            engine::EngineConfig{.clock = std::make_shared<engine::ManualClock>(engine::MakeUtc(2024, 3, 10, 12, 0, 0))});
    }();
    return *engine;
}

/// When TRAYFUL_FUZZ_WRITE_SEEDS names a folder, writes each seed there (seed-0, seed-1, ...)
/// and ends the process.
inline void WriteSeedsIfAsked(const std::function<std::vector<std::string>()>& seeds) {
    const char* dir = std::getenv("TRAYFUL_FUZZ_WRITE_SEEDS");
    if (!dir || !*dir) return;
    std::filesystem::create_directories(dir);
    const std::vector<std::string> all = seeds();
    for (size_t i = 0; i < all.size(); ++i)
        std::ofstream(std::filesystem::path(dir) / ("seed-" + std::to_string(i)), std::ios::binary) << all[i];
    std::printf("wrote %zu seeds to %s\n", all.size(), dir);
    std::exit(0);
}

inline std::string_view Text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace trayfulfuzz
