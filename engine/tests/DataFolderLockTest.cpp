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
    std::string error;
    auto first = DataFolderLock::Acquire(folder, &error);
    ASSERT_NE(first, nullptr) << error;
    EXPECT_EQ(DataFolderLock::Acquire(folder, &error), nullptr);
    EXPECT_EQ(error, "data folder '" + folder.string() + "' is in use by another trayful (process " +
                         std::to_string(getpid()) + "); close it first or choose another folder with --data-dir");
    first.reset();
    EXPECT_NE(DataFolderLock::Acquire(folder, &error), nullptr) << error;
}

TEST_F(DataFolderLockTest, AKilledHolderLeavesTheFolderFree) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        std::string error;
        auto lock = DataFolderLock::Acquire(folder, &error);
        char byte = lock ? 'y' : 'n';
        if (write(ready[1], &byte, 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    std::string error;
    EXPECT_EQ(DataFolderLock::Acquire(folder, &error), nullptr) << "held by the child";
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_NE(DataFolderLock::Acquire(folder, &error), nullptr) << error;
}

TEST_F(DataFolderLockTest, AFolderThatCannotHoldTheLockIsNamed) {
    std::string error;
    EXPECT_EQ(DataFolderLock::Acquire(folder / "missing", &error), nullptr);
    EXPECT_EQ(error, "data folder '" + (folder / "missing").string() +
                         "': cannot make the lock file trayful.lock: No such file or directory");
}

}  // namespace
}  // namespace engine
