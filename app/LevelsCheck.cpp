/*
 * Drives RunSession once for each chosen level and seed, then turns the results into one JSON line
 * per level and a closing total. The catalogue is loaded first, because its size sets the range of
 * levels to play. Each run starts in a scratch folder that is deleted when its pass through the
 * seed loop ends. Runs that fail go into a list of their own and stay out of the win rate. While
 * the runs play, a log sink stands in for the console, so the setup before the loop and the
 * teardown after it belong together.
 */
#include "LevelsCheck.h"

#include "Session.h"

#include "Core/Data/DataAssetTypes.h"
#include "Core/Data/LevelList.h"
#include "Game.h"

#include "engine/log/Log.h"
#include "engine/resources/Resources.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace trayfulapp {

namespace {

namespace fs = std::filesystem;

/// A data folder of one run, made fresh (mkdtemp) so that neither earlier runs nor another check
/// running beside this one can change what the run starts from; removed with the object.
class ScratchFolder {
public:
    ScratchFolder() {
        std::error_code ec;
        // On failure temp_directory_path sets ec and returns an empty path, so the pattern would
        // name a relative folder; the next line replaces it with one under /tmp.
        std::string pattern = (fs::temp_directory_path(ec) / "trayful-levels-check-XXXXXX").string();
        if (ec) pattern = "/tmp/trayful-levels-check-XXXXXX";
        // mkdtemp overwrites the X's in place, so it needs a writable buffer with its own
        // terminating zero.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data())) m_path = name.data();
        else m_error = "cannot make a scratch data folder from '" + pattern + "': " + std::strerror(errno);
    }
    ~ScratchFolder() {
        std::error_code ec;
        // m_path is empty when mkdtemp failed, and then there is nothing to remove. The error_code
        // form keeps a failed removal from throwing out of the destructor.
        if (!m_path.empty()) fs::remove_all(m_path, ec);
    }
    // A copy would delete the same folder a second time, perhaps while the other object's run
    // still uses it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const fs::path& path() const { return m_path; }
    const std::string& error() const { return m_error; }

private:
    fs::path m_path;
    std::string m_error;
};

/// Warnings and errors of the runs go to stderr under the level and seed they came from; the
/// runs' information lines (popups shown, buttons pressed) would drown them.
class RunLogSink : public engine::LogSink {
public:
    // Set by the seed loop before each run; Write puts it in front of every line it prints.
    std::string prefix;
    void Write(engine::LogLevel level, std::string_view message) override {
        if (level == engine::LogLevel::Info) return;
        std::string line = prefix + std::string(engine::LogLevelName(level)) + ": " +
                           engine::RenderColorTags(message, false) + "\n";
        std::fputs(line.c_str(), stderr);
    }
};

/// The number of shipped levels, read from the catalogue the runs will play.
int ShippedLevelCount(const std::string& assetsRoot, std::string* error) {
    engine::Resources resources(assetsRoot.empty() ? trayful::GameSetup{}.assetsRoot : std::filesystem::path(assetsRoot));
    // The types are registered before Load, which has to know how to read a LevelList.
    trayful::RegisterDataAssetTypes(resources);
    trayful::LevelList* levels = resources.Load<trayful::LevelList>(trayful::LevelList::kClassName);
    if (!levels) {
        *error = "the level catalogue 'Resources/LevelList' does not load (see the log)";
        return -1;
    }
    return static_cast<int>(levels->Items.size());
}

}  // namespace

int RunLevelsCheck(const LevelsCheckOptions& o) {
    std::string error;
    const int count = ShippedLevelCount(o.assetsRoot, &error);
    if (count < 0) {
        std::fprintf(stderr, "trayful: levels check: %s\n", error.c_str());
        return 2;
    }
    // A negative onlyLevel passes this test and stands for all levels.
    if (o.onlyLevel >= count) {
        std::fprintf(stderr, "trayful: levels check: --level %d: there are %d levels, numbered 0 to %d\n", o.onlyLevel, count,
                     count - 1);
        return 2;
    }
    // The loop keeps its own pointer to the sink so that it can change the prefix between runs.
    auto sink = std::make_shared<RunLogSink>();
    // The early returns above come before this line, so none of them leaves the console switched
    // off.
    engine::Log::SetConsoleEnabled(false);
    const int sinkId = engine::Log::AddSink(sink);

    int levels = 0, unwinnable = 0, broken = 0;
    const int first = o.onlyLevel >= 0 ? o.onlyLevel : 0;
    const int last = o.onlyLevel >= 0 ? o.onlyLevel : count - 1;
    for (int level = first; level <= last; ++level) {
        // Seconds left in won runs only; lost and unfinished runs do not pull the median down.
        std::vector<double> left;
        int wins = 0, runs = 0;
        nlohmann::ordered_json failures = nlohmann::ordered_json::array();
        for (int seed = 1; seed <= o.seeds; ++seed) {
            sink->prefix = "level " + std::to_string(level) + " seed " + std::to_string(seed) + ": ";
            ScratchFolder scratch;
            if (scratch.path().empty()) {
                failures.push_back({{"seed", seed}, {"error", scratch.error()}});
                continue;
            }
            SessionOptions s;
            s.headless = true;
            s.autoplay = true;
            s.level = level;
            s.seed = static_cast<uint64_t>(seed);
            s.dataDir = scratch.path().string();
            // Keeps the session's own summary off stdout, where only this check's JSON lines
            // belong.
            s.quiet = true;
            s.assetsRoot = o.assetsRoot;
            SessionResult r;
            if (RunSession(s, &r) != 0) {
                // Read at once, since the next RunSession clears the stored message.
                failures.push_back({{"seed", seed}, {"error", LastSessionFailure()}});
                continue;
            }
            if (!r.buildErrors.empty()) {
                // The level plays on with what could be built, but it is not the level authored.
                std::string what;
                for (const std::string& e : r.buildErrors) what += (what.empty() ? "" : "; ") + e;
                failures.push_back({{"seed", seed}, {"error", "the level was not built whole: " + what}});
                continue;
            }
            // Counts runs that completed on a wholly built level. With 5 seeds, one failure and 2
            // wins, runs is 4 and the win rate 0.5.
            ++runs;
            if (r.result == "won") {
                ++wins;
                left.push_back(r.timeLeft);
            }
        }
        ++levels;
        std::sort(left.begin(), left.end());
        // For an even number of wins this takes the upper of the two middle values: of 10, 20, 30
        // and 40 it picks index 2, which is 30.
        double median = left.empty() ? 0 : left[left.size() / 2];
        nlohmann::ordered_json line = {{"level", level},
                                       {"runs", runs},
                                       {"winRate", runs ? double(wins) / runs : 0.0},
                                       {"medianSecondsLeft", median}};
        if (!failures.empty()) line["failed"] = failures;
        std::printf("%s\n", line.dump().c_str());
        // Flushed per level so that a reader on a pipe sees each result as soon as it is ready.
        std::fflush(stdout);
        // A level with a failed seed counts as broken even if no other seed won, so no level is
        // counted in both totals.
        if (!failures.empty()) ++broken;
        else if (wins == 0) ++unwinnable;
    }
    engine::Log::RemoveSink(sinkId);
    engine::Log::SetConsoleEnabled(true);
    std::printf("{\"levels\":%d,\"neverWon\":%d,\"failed\":%d}\n", levels, unwinnable, broken);
    return unwinnable == 0 && broken == 0 ? 0 : 1;
}

}  // namespace trayfulapp
