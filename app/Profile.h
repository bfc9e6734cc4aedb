#pragma once
// The `--profile` figures of a run: frame times from the frame that loads the level on, and heap
// allocations per frame once the heap has settled. Allocations are counted by the app's own
// replacement of the global operator new (Profile.cpp), so the engine and the game run unchanged.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <vector>

namespace trayfulapp {

/// Heap allocations (calls of any global operator new) the process has made so far, all threads.
uint64_t AllocationCount();
/// False in builds whose sanitizer runtime brings its own operator new (clang's ASan, TSan and
/// libFuzzer builds link it statically, and two definitions do not link): nothing is counted.
bool AllocationsCounted();

class FrameProfile {
public:
    /// Seconds after the level has spawned during which frames count as the drop: the heap is
    /// still falling and settling. Frame times count all the same; allocations only after it.
    static constexpr double kDropSeconds = 4.0;

    /// Marks that the next frame applies the load of the level's scene: frames count from it on.
    void LevelLoadRequested() { m_loading = true; }

    void BeginFrame();
    /// `levelSpawned`: the level's items are in the scene. `levelSeconds`: game time since the
    /// level spawned. `drawCalls`: the frame's draw calls (0 when nothing is drawn).
    void EndFrame(bool levelSpawned, double levelSeconds, int drawCalls = 0);

    bool empty() const { return m_frameMs.empty(); }
    /// Room for this many frames, so that recording allocates nothing while it counts.
    void Reserve(size_t frames);
    /// The summary's `profile` object: frames, frame_ms_median, frame_ms_p99, allocs_per_frame
    /// (mean) and draw_calls (median) over the steady frames (after the drop); frame_ms_max and
    /// the frames over 8.33 and 16.7 ms over every frame from the level load on; level_start_ms,
    /// the costliest frame from the load until the level has spawned; peak_rss_mb.
    nlohmann::ordered_json Summary() const;

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point m_frameStart{};
    uint64_t m_allocsAtStart = 0;
    bool m_loading = false, m_counting = false, m_startDone = false;
    double m_levelStartMs = 0;
    uint64_t m_startAllocs = 0;
    std::vector<double> m_frameMs;         ///< every frame from the level load on
    std::vector<double> m_steadyMs;        ///< each frame after the drop
    std::vector<uint32_t> m_steadyAllocs;  ///< allocations of each frame after the drop
    std::vector<int> m_drawCalls;          ///< draw calls of each frame after the drop
};

}  // namespace trayfulapp
