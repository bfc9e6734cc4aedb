// Kills a running game at random moments around consent answers and wins, as a phone's system
// or a player's swipe does, and checks that everything the game acknowledged is in the store.
// "Acknowledged" is what the trace shows: a "consent_saved" or "level_won" line is written only
// after the store has made the value durable, and the trace is flushed line by line.
#include "ChildProcess.h"

#include "Consent/ConsentGate.h"
#include "Core/Presenter/Progression.h"
#include "engine/log/Log.h"
#include "engine/storage/KeyValueStore.h"
#include "packages/user-consent-module/Runtime/Scripts/PersonalizedAds.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kKills = 20;

struct Scenario {
    const char* name;
    std::vector<std::string> args;  // before --trace and --data-dir
};

/// Whole lines of the trace; a line cut by the kill is not an acknowledgement.
std::vector<nlohmann::json> TraceLines(const fs::path& file) {
    std::vector<nlohmann::json> out;
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(nlohmann::json::parse(text.substr(start, end - start)));
    return out;
}

struct KillTest : ::testing::Test {
    fs::path root = fs::temp_directory_path() / ("trayful-kill-" + std::to_string(::getpid()));
    std::mt19937 random{std::random_device{}()};

    void SetUp() override {
        fs::remove_all(root);
        fs::create_directories(root);
        engine::Log::SetConsoleEnabled(false);
    }
    void TearDown() override {
        engine::Log::SetConsoleEnabled(true);
        fs::remove_all(root);
    }

    /// One run to its end; how long it took, so the kills can spread over a run's length.
    double FullRun(const Scenario& s, const fs::path& dir) {
        auto start = Clock::now();
        std::vector<std::string> args = s.args;
        args.insert(args.end(), {"--trace", (dir / "trace.jsonl").string(), "--data-dir", (dir / "data").string()});
        pid_t pid = trayfultest::SpawnTrayful(args);
        EXPECT_GT(pid, 0);
        EXPECT_EQ(trayfultest::WaitFor(pid), 0) << s.name;
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    /// Runs the scenario kKills times, each killed after a random part of a full run's time, and
    /// checks every acknowledged answer and win against the store the next launch would open.
    /// Returns how many runs had acknowledged something before their kill.
    using Check = std::function<void(const std::vector<nlohmann::json>&, const engine::KeyValueStore&)>;
    int KillAround(const Scenario& s, const Check& check) {
        const double full = FullRun(s, root / "full");
        std::uniform_real_distribution<double> at(0.0, full * 1.1);
        int acknowledged = 0;
        for (int i = 0; i < kKills; ++i) {
            const fs::path dir = root / ("run" + std::to_string(i));
            std::vector<std::string> args = s.args;
            args.insert(args.end(), {"--trace", (dir / "trace.jsonl").string(), "--data-dir", (dir / "data").string()});
            fs::create_directories(dir);
            const double delay = at(random);
            pid_t pid = trayfultest::SpawnTrayful(args);
            EXPECT_GT(pid, 0);
            if (pid <= 0) return acknowledged;
            std::this_thread::sleep_for(std::chrono::duration<double>(delay));
            kill(pid, SIGKILL);
            trayfultest::WaitFor(pid);

            SCOPED_TRACE(std::string(s.name) + " killed after " + std::to_string(delay) + " s");
            const std::vector<nlohmann::json> trace = TraceLines(dir / "trace.jsonl");
            if (!fs::exists(dir / "data" / "trayful.sqlite")) {
                for (const auto& line : trace) EXPECT_NE(line["kind"], "consent_saved") << "acknowledged without a store";
                continue;
            }
            engine::CaptureLog log;
            auto store = engine::KeyValueStore::OpenFile(dir / "data" / "trayful.sqlite");
            EXPECT_TRUE(log.Messages(engine::LogLevel::Error).empty()) << log.Messages(engine::LogLevel::Error)[0];
            EXPECT_TRUE(store->IsPersistent());
            bool any = false;
            for (const auto& line : trace) any |= line["kind"] == "consent_saved" || line["kind"] == "level_won";
            acknowledged += any;
            check(trace, *store);
            store.reset();
            fs::remove_all(dir);
        }
        return acknowledged;
    }
};

void EveryAcknowledgedAnswerIsStored(const std::vector<nlohmann::json>& trace, const engine::KeyValueStore& store) {
    for (const auto& line : trace) {
        if (line["kind"] != "consent_saved") continue;
        const std::string key = line["key"];
        EXPECT_TRUE(store.HasKey(key)) << key;
        EXPECT_EQ(store.GetInt(key, -1), line["value"].get<int>()) << key;
    }
    // A button the player pressed counts as answered once the game has gone on to a later frame,
    // whether or not the game said it saved it.
    struct Answer {
        const char* popup;
        const char* button;
        std::string key;
        int value;
    };
    const Answer answers[] = {
        {"LegalTerms", "ACCEPT", "TOS_AND_PP_1_ACCEPTED", 1},
        {"PersonalizedAds", "ACCEPT", std::string(TModules::UserConsent::PersonalizedAds::PLAYER_PREFS_KEY), 1},
        {"PersonalizedAds", "DENY", std::string(TModules::UserConsent::PersonalizedAds::PLAYER_PREFS_KEY), 0},
    };
    for (size_t i = 0; i < trace.size(); ++i) {
        if (trace[i]["kind"] != "popup_button") continue;
        bool later = false;
        for (size_t j = i + 1; j < trace.size() && !later; ++j) later = trace[j]["frame"] > trace[i]["frame"];
        if (!later) continue;
        for (const Answer& a : answers) {
            if (trace[i]["popup"] != a.popup || trace[i]["button"] != a.button) continue;
            EXPECT_EQ(store.GetInt(a.key, -1), a.value) << a.popup << " " << a.button << " at frame " << trace[i]["frame"];
        }
    }
}

TEST_F(KillTest, ConsentAnswersAcknowledgedBeforeAKillAreKept) {
    const fs::path script = root / "consent.txt";
    // The answers come early; the frames after them are the autosave's five seconds and more,
    // the window in which an answer held only in memory was lost.
    std::ofstream(script) << "frames 3\nanswer LegalTerms ACCEPT\nframes 600\nanswer PersonalizedAds DENY\nframes 900\nquit\n";
    const std::string adsKey(TModules::UserConsent::PersonalizedAds::PLAYER_PREFS_KEY);
    const std::string askedKey(trayful::ConsentGate::kPersonalizedAdsAskedKey);
    int acknowledged = KillAround({"consent", {"run", "--headless", "--level", "0", "--script", script.string()}},
                                  [&](const std::vector<nlohmann::json>& trace, const engine::KeyValueStore& store) {
                                      EveryAcknowledgedAnswerIsStored(trace, store);
                                      // Never a question marked asked without its answer.
                                      if (store.GetInt(askedKey, 0) == 1) {
                                          EXPECT_EQ(store.GetInt(adsKey, -1), 0);
                                      }
                                  });
    std::cout << "[ note     ] " << acknowledged << " of " << kKills << " killed runs had answered\n";
}

TEST_F(KillTest, WinsAcknowledgedBeforeAKillAreKept) {
    const std::string wonKey(trayful::Progression::kHighestLevelWonKey);
    int acknowledged = KillAround({"win", {"run", "--headless", "--level", "1", "--autoplay"}},
                                  [&](const std::vector<nlohmann::json>& trace, const engine::KeyValueStore& store) {
                                      EveryAcknowledgedAnswerIsStored(trace, store);
                                      for (const auto& line : trace) {
                                          if (line["kind"] == "level_won") {
                                              EXPECT_GE(store.GetInt(wonKey, -1), line["level"].get<int>());
                                          }
                                      }
                                  });
    std::cout << "[ note     ] " << acknowledged << " of " << kKills << " killed runs had acknowledged something\n";
}

}  // namespace
