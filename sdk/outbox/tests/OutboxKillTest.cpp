// A child process appends rows, a few at a time, and acknowledges them once WaitStored returned;
// the test kills it with SIGKILL at random moments. Every acknowledged row must be in the file
// afterwards, and the file must open cleanly.
#include "sdk/outbox/Outbox.h"

#include "engine/log/Log.h"
#include "sdk/outbox/tests/OutboxTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <thread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Child: appends "round-R-row-N" for N = 0, 1, ..., one to four at a time, and writes the last N
// to the pipe once they are stored.
[[noreturn]] void AppendUntilKilled(const fs::path& file, int round, int ackFd) {
    engine::Log::SetConsoleEnabled(false);
    auto outbox = sdk::Outbox::Open(file);
    std::mt19937 random(static_cast<unsigned>(round));
    for (int n = 0;;) {
        for (int k = static_cast<int>(random() % 4); k >= 0; --k, ++n) {
            const std::string id = "round-" + std::to_string(round) + "-row-" + std::to_string(n);
            if (outbox->Append("event", "kill_test", R"({"n":)" + std::to_string(n) + "}", id) != sdk::AppendResult::Accepted)
                _exit(3);
        }
        if (!outbox->WaitStored()) _exit(5);
        const int last = n - 1;
        if (write(ackFd, &last, sizeof last) != sizeof last) _exit(4);
    }
}

TEST(OutboxKillTest, EveryAcknowledgedRowSurvivesSigkill) {
    outboxtest::ScratchFolder folder{"outbox-kill"};
    const fs::path file = folder.Path() / "amplitude.sqlite";
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::uniform_int_distribution<int> killAfterMs(1, 60);

    int64_t acknowledgedTotal = 0;
    for (int round = 0; round < 8; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            AppendUntilKilled(file, round, fds[1]);
        }
        close(fds[1]);
        // Wait for the first acknowledgement so the kill lands among appends, not during start-up.
        int n = -1, last = -1;
        ASSERT_EQ(read(fds[0], &n, sizeof n), static_cast<ssize_t>(sizeof n));
        last = n;
        std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs(random)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended by itself: " << status;
        while (read(fds[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n)) last = n;
        close(fds[0]);

        engine::CaptureLog log;
        auto outbox = sdk::Outbox::Open(file);
        EXPECT_TRUE(log.Messages(engine::LogLevel::Error).empty()) << "the file must open cleanly after a kill";
        std::set<std::string> ids;
        for (const sdk::OutboxRow& row : outbox->All()) ids.insert(row.eventId);
        const std::string prefix = "round-" + std::to_string(round) + "-row-";
        int stored = 0;
        for (const std::string& id : ids)
            if (id.rfind(prefix, 0) == 0) ++stored;
        for (int i = 0; i <= last; ++i) ASSERT_TRUE(ids.count(prefix + std::to_string(i))) << "acknowledged row " << i << " lost";
        // At most the rows whose acknowledgement the kill cut off are there unacknowledged.
        EXPECT_LE(stored, last + 1 + 4);
        acknowledgedTotal += last + 1;
    }
    EXPECT_GT(acknowledgedTotal, 8);
}

}  // namespace
