#include "Profile.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <numeric>
#include <sys/resource.h>

// clang's sanitizer runtimes define the global operator new themselves.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TRAYFUL_SANITIZER_OWNS_NEW 1
#endif
#endif
#ifndef TRAYFUL_SANITIZER_OWNS_NEW
#define TRAYFUL_SANITIZER_OWNS_NEW 0
#endif

// The process's global operator new, replaced here so that a run can count its heap allocations.
// Each form allocates with malloc (aligned_alloc for over-aligned types) and adds one to a relaxed
// counter; the deletes hand the memory back to free. This file is part of the app only: the engine
// and the game allocate through whichever operator new the program links, and only this one counts.
#if !TRAYFUL_SANITIZER_OWNS_NEW
namespace {
std::atomic<uint64_t> g_allocations{0};

void* Allocate(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (size == 0) size = 1;
    return std::malloc(size);
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    std::size_t a = std::max(static_cast<std::size_t>(align), sizeof(void*));
    // aligned_alloc wants a size that is a multiple of the alignment.
    std::size_t rounded = (std::max<std::size_t>(size, 1) + a - 1) / a * a;
    return std::aligned_alloc(a, rounded);
}

void* AllocateOrThrow(std::size_t size) {
    for (;;) {
        if (void* p = Allocate(size)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* AllocateAlignedOrThrow(std::size_t size, std::align_val_t align) {
    for (;;) {
        if (void* p = AllocateAligned(size, align)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}
}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return AllocateAlignedOrThrow(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return AllocateAlignedOrThrow(size, a); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return AllocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return AllocateAligned(size, a); }

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
#endif

namespace trayfulapp {

#if TRAYFUL_SANITIZER_OWNS_NEW
uint64_t AllocationCount() { return 0; }
bool AllocationsCounted() { return false; }
#else
uint64_t AllocationCount() { return g_allocations.load(std::memory_order_relaxed); }
bool AllocationsCounted() { return true; }
#endif

void FrameProfile::Reserve(size_t frames) {
    m_frameMs.reserve(frames);
    m_steadyMs.reserve(frames);
    m_steadyAllocs.reserve(frames);
    m_drawCalls.reserve(frames);
}

void FrameProfile::BeginFrame() {
    m_allocsAtStart = AllocationCount();
    m_frameStart = Clock::now();
}

void FrameProfile::EndFrame(bool levelSpawned, double levelSeconds, int drawCalls) {
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - m_frameStart).count();
    uint64_t allocs = AllocationCount() - m_allocsAtStart;
    // A level loaded without LevelLoadRequested (picked in the level select) counts from the
    // first frame that sees it spawned.
    if (m_loading || levelSpawned) m_counting = true;
    m_loading = false;
    if (!m_counting) return;
    m_frameMs.push_back(ms);
    if (!m_startDone) {
        // The level start: the load frame up to and including the frame that spawns the items.
        m_levelStartMs = std::max(m_levelStartMs, ms);
        m_startAllocs += allocs;
        if (levelSpawned) m_startDone = true;
        return;
    }
    if (levelSeconds <= kDropSeconds) return;
    m_steadyMs.push_back(ms);
    m_steadyAllocs.push_back(static_cast<uint32_t>(std::min<uint64_t>(allocs, UINT32_MAX)));
    m_drawCalls.push_back(drawCalls);
}

namespace {
double Round(double v, double unit) { return std::round(v / unit) / std::round(1 / unit); }

template <class T>
T Quantile(std::vector<T> v, double q) {
    if (v.empty()) return T{};
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}
}  // namespace

nlohmann::ordered_json FrameProfile::Summary() const {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    double maxMs = m_frameMs.empty() ? 0 : *std::max_element(m_frameMs.begin(), m_frameMs.end());
    auto over = [&](double limit) { return std::count_if(m_frameMs.begin(), m_frameMs.end(), [&](double v) { return v > limit; }); };
    double allocs = m_steadyAllocs.empty() ? 0
            : static_cast<double>(std::accumulate(m_steadyAllocs.begin(), m_steadyAllocs.end(), uint64_t{0})) /
                      static_cast<double>(m_steadyAllocs.size());
    nlohmann::ordered_json p = nlohmann::ordered_json::object();
    p["frames"] = m_steadyMs.size();
    p["frame_ms_median"] = Round(Quantile(m_steadyMs, 0.5), 0.001);
    p["frame_ms_p99"] = Round(Quantile(m_steadyMs, 0.99), 0.001);
    p["frame_ms_max"] = Round(maxMs, 0.001);
    p["level_start_ms"] = Round(m_levelStartMs, 0.001);
    p["level_start_allocs"] = m_startAllocs;
    p["frames_over_8_33ms"] = over(8.33);
    p["frames_over_16_7ms"] = over(16.7);
    p["allocs_per_frame"] = Round(allocs, 0.01);
    p["draw_calls"] = Quantile(m_drawCalls, 0.5);
    p["peak_rss_mb"] = Round(static_cast<double>(usage.ru_maxrss) / 1024.0, 0.1);
    return p;
}

}  // namespace trayfulapp
