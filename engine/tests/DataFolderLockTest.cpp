/*
 * Checks that a data folder has one lock holder at a time, that a refusal explains itself in exact
 * words, and that the lock frees up when its holder lets go or is killed. Each test uses a
 * temporary folder named after the process id.
 */
#include "engine/storage/DataFolderLock.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace engine {
namespace {

namespace fs = std::filesystem;

struct DataFolderLockTest : ::testing::Test {
    fs::path folder = fs::temp_directory_path() / ("trayful-folder-lock-" + std::to_string(getpid()));
    void SetUp() override {
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
};

TEST_F(DataFolderLockTest, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
    auto first = DataFolderLock::Acquire(folder);
    ASSERT_TRUE(first) << first.error();
    ASSERT_NE(*first, nullptr);
    auto second = DataFolderLock::Acquire(folder);
    EXPECT_FALSE(second);
    // The refusal applies within one process too, so the id reported is the test's own.
    EXPECT_EQ(second.error(), "data folder '" + folder.string() + "' is in use by another trayful (process " +
                                  std::to_string(getpid()) + "); close it first or choose another folder with --data-dir");
    first->reset();
    auto third = DataFolderLock::Acquire(folder);
    EXPECT_TRUE(third) << third.error();
}

TEST_F(DataFolderLockTest, AKilledHolderLeavesTheFolderFree) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        auto lock = DataFolderLock::Acquire(folder);
        char byte = lock ? 'y' : 'n';
        // The parent waits for this byte; without it, it could try the folder before the child
        // holds the lock.
        if (write(ready[1], &byte, 1) != 1) _exit(1);
        pause();
        // Leaves without running the test framework's own exit work a second time in the child.
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    EXPECT_FALSE(DataFolderLock::Acquire(folder)) << "held by the child";
    kill(child, SIGKILL);
    // SIGKILL runs no destructors, so the release cannot come from the holder's cleanup. Waiting
    // makes sure the child is gone before the next attempt.
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    auto freed = DataFolderLock::Acquire(folder);
    EXPECT_TRUE(freed) << freed.error();
}

TEST_F(DataFolderLockTest, AFolderThatCannotHoldTheLockIsNamed) {
    auto refused = DataFolderLock::Acquire(folder / "missing");
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.error(), "data folder '" + (folder / "missing").string() +
                                   "': cannot make the lock file trayful.lock: No such file or directory");
}

}  // namespace
}  // namespace engine
