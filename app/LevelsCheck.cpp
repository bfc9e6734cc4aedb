#include "LevelsCheck.h"

#include "Session.h"

#include "engine/log/Log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace trayfulapp {

int RunLevelsCheck(const LevelsCheckOptions& o) {
    // Each run gets a throwaway data folder so progress from one run cannot change the next.
    std::filesystem::path scratch = std::filesystem::temp_directory_path() / "trayful-levels-check";
    std::error_code ec;
    std::filesystem::create_directories(scratch, ec);
    int levels = 0, unwinnable = 0;
    engine::Log::SetConsoleEnabled(false);
    for (int level = o.onlyLevel >= 0 ? o.onlyLevel : 0;; ++level) {
        std::vector<double> left;
        int wins = 0, runs = 0;
        bool pastEnd = false;
        for (int seed = 1; seed <= o.seeds; ++seed) {
            SessionOptions s;
            s.headless = true;
            s.autoplay = true;
            s.level = level;
            s.seed = static_cast<uint64_t>(seed);
            s.dataDir = scratch.string();
            s.quiet = true;
            SessionResult r;
            if (RunSession(s, &r) != 0) {
                pastEnd = true;
                break;
            }
            ++runs;
            if (r.result == "won") {
                ++wins;
                left.push_back(r.timeLeft);
            }
        }
        if (pastEnd) {
            // The session has said why (a level past the last one names the valid range).
            if (level == o.onlyLevel || levels == 0) {
                engine::Log::SetConsoleEnabled(true);
                std::filesystem::remove_all(scratch, ec);
                return 2;
            }
            break;
        }
        ++levels;
        std::sort(left.begin(), left.end());
        double median = left.empty() ? 0 : left[left.size() / 2];
        nlohmann::ordered_json line = {{"level", level},
                                       {"runs", runs},
                                       {"winRate", runs ? double(wins) / runs : 0.0},
                                       {"medianSecondsLeft", median}};
        std::printf("%s\n", line.dump().c_str());
        std::fflush(stdout);
        if (wins == 0) ++unwinnable;
        if (o.onlyLevel >= 0) break;
    }
    engine::Log::SetConsoleEnabled(true);
    std::filesystem::remove_all(scratch, ec);
    std::printf("{\"levels\":%d,\"neverWon\":%d}\n", levels, unwinnable);
    return unwinnable == 0 ? 0 : 1;
}

}  // namespace trayfulapp
