// What one event costs the main thread when a service client stores it, with 10 and with 10,000
// rows already stored: the product-analytics client's LogEvent (payload built, the row handed to
// the outbox's writer thread), the hand-over alone with a payload built beforehand (Raw), and
// LogEvent followed by Flush, which waits until the writer has committed the row (Stored: what a
// caller pays that needs the row durable before it goes on). The two sizes should stay within
// 1.5x of each other, and the 99th percentile within 100 us on one core (run pinned, as
// scripts/bench does).
#include "BenchScratchFolder.h"
#include "sdk/amplitude/AmplitudeClient.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Appends per window: the outbox is put back to its prepared size after each window, so every
// timed append meets between N and N + kWindow stored rows.
constexpr int kWindow = 200;

using benchsupport::ScratchFolder;

const engine::ValueDictionary& EventData() {
    static const engine::ValueDictionary data{
        {"level", 12}, {"result", "win"}, {"seconds_left", 41.5}, {"taps", 87}, {"booster", "magnet"}};
    return data;
}

const std::string& RawPayload() {
    static const std::string payload =
        R"({"event_type":"game_level_won","time":1766700000000,"insert_id":"x","event_properties":)"
        R"({"level":12,"result":"win","seconds_left":41.5,"taps":87,"booster":"magnet"}})";
    return payload;
}

enum class Call { LogEvent, Raw, Stored };

template <Call kCall>
void OutboxAppend(benchmark::State& state) {
    const int64_t stored = state.range(0);
    ScratchFolder folder("outbox");
    const fs::path prepared = folder.Path() / "prepared.sqlite";
    const fs::path file = folder.Path() / "amplitude.sqlite";
    {
        sdk::amplitude::AmplitudeClient client(prepared);
        client.Init("bench-key");
        for (int64_t i = 1; i < stored; ++i) client.LogEvent("game_level_won", &EventData());
    }  // closing the last connection folds the log into the file

    std::vector<double> micros;
    micros.reserve(200000);
    std::unique_ptr<sdk::amplitude::AmplitudeClient> client;
    int inWindow = kWindow;
    int64_t rowsSeen = 0;
    for (auto _ : state) {
        if (inWindow == kWindow) {
            client.reset();
            for (const char* side : {"", "-wal", "-shm"}) fs::remove(file.string() + side);
            fs::copy_file(prepared, file);
            client = std::make_unique<sdk::amplitude::AmplitudeClient>(file);
            client->Init("bench-key");  // the client's start row brings it to `stored` + 1
            inWindow = 0;
        }
        ++inWindow;
        const auto start = std::chrono::steady_clock::now();
        bool ok;
        if constexpr (kCall == Call::Raw)
            ok = client->outbox().Append("event", "game_level_won", RawPayload()) == sdk::AppendResult::Accepted;
        else if constexpr (kCall == Call::Stored)
            ok = client->LogEvent("game_level_won", &EventData()) && client->Flush();
        else
            ok = client->LogEvent("game_level_won", &EventData());
        const auto end = std::chrono::steady_clock::now();
        if (!ok) {
            state.SkipWithError("LogEvent failed");
            break;
        }
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        micros.push_back(seconds * 1e6);
        if (inWindow == 1) rowsSeen = client->outbox().Count();
    }
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) {
        return micros[std::min(micros.size() - 1, static_cast<size_t>(q * static_cast<double>(micros.size())))];
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = micros.back();
    state.counters["rows_at_window_start"] = static_cast<double>(rowsSeen);
}
void BM_OutboxLogEvent(benchmark::State& state) { OutboxAppend<Call::LogEvent>(state); }
void BM_OutboxAppendRaw(benchmark::State& state) { OutboxAppend<Call::Raw>(state); }
void BM_OutboxLogEventStored(benchmark::State& state) { OutboxAppend<Call::Stored>(state); }
BENCHMARK(BM_OutboxLogEvent)->Arg(10)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OutboxAppendRaw)->Arg(10)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OutboxLogEventStored)->Arg(10)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
