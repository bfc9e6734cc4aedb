// A process that queues and drains events is killed at random moments, 50 times; after each kill
// every event it acknowledged is found exactly once, sent (in the product-analytics client's
// outbox) or still queued, and in the order it was raised.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Event = std::pair<int, int>;  // (run, n)

// Rows of one query, each row's columns as text.
std::vector<std::vector<std::string>> Query(const std::filesystem::path& file, const char* sql) {
    std::vector<std::vector<std::string>> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                row.emplace_back(text ? text : "");
            }
            rows.push_back(std::move(row));
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// What the data folder holds: events sent, in the outbox's order, then events still queued. A
// queued event whose id the outbox holds already was sent just before a kill, before its row was
// deleted: the next run hands it on again and the client keeps the one row it has.
std::vector<Event> FoundEvents(const std::filesystem::path& dir) {
    std::vector<Event> found;
    std::set<std::string> sentIds;
    for (const auto& row : Query(dir / "amplitude.sqlite",
                                 "SELECT payload, event_id FROM outbox WHERE kind = 'event' AND name = 'KILL_TEST' ORDER BY seq")) {
        sentIds.insert(row[1]);
        const auto payload = nlohmann::json::parse(row[0]);
        const auto& properties = payload.at("event_properties");
        found.emplace_back(properties.at("run").get<int>(), properties.at("n").get<int>());
    }
    for (const auto& row : Query(dir / "prefs.analytics-events.sqlite", "SELECT record FROM analytics_pending_events ORDER BY seq")) {
        const auto record = nlohmann::json::parse(row[0]);
        if (record.at("eventName") != "KILL_TEST") continue;
        if (sentIds.count(record.at("eventId").get<std::string>() + ":event")) continue;
        const auto& keys = record.at("m_eventDataKeys");
        const auto& values = record.at("m_eventDataValues");
        int run = -1, n = -1;
        for (size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == "run") run = std::stoi(values[i].get<std::string>());
            if (keys[i] == "n") n = std::stoi(values[i].get<std::string>());
        }
        found.emplace_back(run, n);
    }
    return found;
}

// Runs one child until it is killed; its acknowledgements.
std::vector<Event> RunAndKill(const std::filesystem::path& dir, int run, unsigned seed, int killAfterMicroseconds) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        const std::string runText = std::to_string(run), seedText = std::to_string(seed);
        execl(TRAYFUL_KILL_CHILD, TRAYFUL_KILL_CHILD, dir.c_str(), runText.c_str(), seedText.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // The clock starts with the first acknowledgement, so a slow start-up still gets its kill
    // in the middle of the work (a child that never acknowledges is killed after a while).
    pollfd ready{fds[0], POLLIN, 0};
    poll(&ready, 1, 60000);
    usleep(static_cast<useconds_t>(killAfterMicroseconds));
    kill(pid, SIGKILL);
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "run " << run << " ended by itself: " << status;
    std::vector<Event> acknowledged;
    std::istringstream lines(text);
    int r, n;
    while (lines >> r >> n) acknowledged.emplace_back(r, n);
    return acknowledged;
}

TEST(PendingQueueKill, EveryAcknowledgedEventIsFoundOnceInOrderAfterEachKill) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("trayful-kill-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::mt19937 random(::testing::UnitTest::GetInstance()->random_seed() + 21u);
    std::vector<Event> acknowledged;
    for (int run = 0; run < 50; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const int killAfter = static_cast<int>(random() % 40000);
        const std::vector<Event> acks = RunAndKill(dir, run, random(), killAfter);
        acknowledged.insert(acknowledged.end(), acks.begin(), acks.end());

        const std::vector<Event> found = FoundEvents(dir);
        std::map<Event, int> times;
        for (const Event& e : found) ++times[e];
        for (const auto& [event, count] : times)
            ASSERT_EQ(count, 1) << "event " << event.first << "/" << event.second << " found " << count << " times";
        std::vector<Event> ackedFound;
        for (const Event& e : found) {
            // Events stored just before a kill but never acknowledged may be there too.
            if (std::binary_search(acknowledged.begin(), acknowledged.end(), e)) ackedFound.push_back(e);
        }
        ASSERT_EQ(ackedFound, acknowledged) << "every acknowledged event, once, in the order raised";
    }
    EXPECT_GT(acknowledged.size(), 50u) << "the children did some work";
    std::filesystem::remove_all(dir);
}

}  // namespace
