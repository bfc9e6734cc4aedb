/*
 * Checks the per-frame profile twice: first on a FrameProfile fed with made-up frames, then
 * through a real headless session. The first test controls the time, allocations and draw calls of
 * each frame, so its counts can be compared exactly. The second takes the profile object out of
 * the summary that RunSession prints and checks that the keys are there and the values plausible,
 * since real timings differ between machines.
 */
#include "Profile.h"
#include "Session.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <vector>

using namespace trayfulapp;

TEST(ProfileTest, PhasesOfARunAndTheAllocationsOfEachFrame) {
    if (!AllocationsCounted()) GTEST_SKIP() << "this build's sanitizer owns operator new";
    // Frames before the load are not the level's; the load frame and the spawn frame are its
    // start; frames of the drop count for the maximum only; steady frames for everything. Each
    // steady frame here makes three allocations of its own.
    FrameProfile p;
    p.Reserve(64);
    // The frames below push 50 + 7 + 11 + 1 + 4 * 3 = 81 pointers. Room for 128 keeps the vector
    // from growing inside a frame, which would add an allocation to that frame's count.
    std::vector<std::unique_ptr<int>> kept;
    kept.reserve(128);
    auto frame = [&](bool spawned, double seconds, int allocs, int drawCalls) {
        p.BeginFrame();
        for (int i = 0; i < allocs; ++i) kept.push_back(std::make_unique<int>(i));
        p.EndFrame(spawned, seconds, drawCalls);
    };
    frame(false, 0, 50, 0);  // the level select
    EXPECT_TRUE(p.empty());
    p.LevelLoadRequested();
    frame(false, 0, 7, 0);   // the load
    frame(true, 0, 11, 5);   // the spawn
    frame(true, 1.0, 1, 5);  // the drop
    // Four frames past the drop with 9, 9, 9 and 2 draw calls: the median is 9, while a mean would
    // be 7.25.
    for (int i = 0; i < 4; ++i) frame(true, FrameProfile::kDropSeconds + 1 + i, 3, i < 3 ? 9 : 2);
    nlohmann::ordered_json s = p.Summary();
    EXPECT_EQ(s["frames"], 4);
    // The load's 7 and the spawn's 11. The level select's 50 came before the load was requested,
    // and the drop frame's 1 belongs to neither the start nor the steady frames.
    EXPECT_EQ(s["level_start_allocs"], 18);
    EXPECT_EQ(s["allocs_per_frame"], 3.0);
    EXPECT_EQ(s["draw_calls"], 9) << "the median of the steady frames";
    // Timings are real here, so their order is checked and not their values. The maximum also
    // covers the start frames, which the median and p99 leave out.
    EXPECT_GE(s["frame_ms_max"].get<double>(), s["level_start_ms"].get<double>());
    EXPECT_GE(s["frame_ms_max"].get<double>(), s["frame_ms_p99"].get<double>());
    EXPECT_GE(s["frame_ms_p99"].get<double>(), s["frame_ms_median"].get<double>());
    EXPECT_GT(s["peak_rss_mb"].get<double>(), 0);
}

TEST(ProfileTest, HeadlessRunReportsTheLevelStartAndSteadyFrames) {
    auto dir = std::filesystem::temp_directory_path() / ("trayful-profile-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    SessionOptions o;
    o.headless = true;
    o.level = 16;
    o.autoplay = true;
    o.profile = true;
    o.maxSeconds = 8;
    o.dataDir = (dir / "data").string();
    testing::internal::CaptureStdout();
    ASSERT_EQ(RunSession(o), 0);
    std::string out = testing::internal::GetCapturedStdout();
    // The summary is one line that may have other output around it, so it is found by its first
    // key and cut at the next newline.
    size_t at = out.find("{\"level\"");
    ASSERT_NE(at, std::string::npos) << out;
    nlohmann::json summary = nlohmann::json::parse(out.substr(at, out.find('\n', at) - at));
    ASSERT_TRUE(summary.contains("profile")) << out;
    const nlohmann::json& p = summary["profile"];
    for (const char* key : {"frames", "frame_ms_median", "frame_ms_p99", "frame_ms_max", "level_start_ms", "level_start_allocs",
                            "frames_over_8_33ms", "frames_over_16_7ms", "allocs_per_frame", "draw_calls", "peak_rss_mb"})
        EXPECT_TRUE(p.contains(key)) << key;
    EXPECT_GT(p["frames"].get<int>(), 0) << "frames after the drop";
    EXPECT_GT(p["level_start_ms"].get<double>(), 0);
    EXPECT_GE(p["frame_ms_max"].get<double>(), p["level_start_ms"].get<double>());
    // In a build where allocations are not counted the key is still present, but its number says
    // nothing.
    if (AllocationsCounted()) {
        EXPECT_GT(p["level_start_allocs"].get<int>(), 100) << "spawning a heap allocates: the counter sees it";
    }
    EXPECT_GT(p["draw_calls"].get<int>(), 0);
    std::filesystem::remove_all(dir);
}
