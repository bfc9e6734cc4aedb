/*
 * Checks how the trace writer reports a failed write and how it starts afresh on a new file. The
 * writer is reached through static calls, so its open file and last error are shared by the whole
 * process, and each test closes the file before it ends.
 */
#include "engine/log/Trace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace engine {
namespace {

TEST(TraceFileTest, AFullDiskIsReportedWhenTheFileCloses) {
    std::string error;
    // /dev/full is a Linux device that opens normally but fails writes with "no space left", so
    // the open succeeds and the error shows up later.
    ASSERT_TRUE(Trace::OpenFile("/dev/full", &error)) << error;
    Trace::Emit("level_won", {{"level", 3}});
    EXPECT_EQ(Trace::WriteError(), "cannot write trace file '/dev/full': No space left on device");
    Trace::Emit("app_quit");
    EXPECT_FALSE(Trace::CloseFile(&error));
    EXPECT_EQ(error, "cannot write trace file '/dev/full': No space left on device");
}

TEST(TraceFileTest, AWholeTraceClosesCleanAndAReopenedFileStartsOver) {
    const auto file = std::filesystem::temp_directory_path() / ("trayful-trace-" + std::to_string(getpid()) + ".jsonl");
    std::string error = "untouched";
    ASSERT_TRUE(Trace::OpenFile("/dev/full"));
    Trace::Emit("lost");
    ASSERT_TRUE(Trace::OpenFile(file.string(), &error));
    EXPECT_EQ(Trace::WriteError(), "") << "a new file forgets the old one's failure";
    Trace::Emit("one", {{"n", 1}});
    Trace::Emit("two");
    EXPECT_TRUE(Trace::CloseFile(&error));
    EXPECT_EQ(error, "untouched");
    std::ifstream in(file);
    std::string first, second, third;
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_NE(first.find("\"kind\":\"one\""), std::string::npos) << first;
    EXPECT_NE(second.find("\"kind\":\"two\""), std::string::npos) << second;
    // Two events, two lines: "lost" went to the earlier file.
    EXPECT_FALSE(std::getline(in, third));
    EXPECT_TRUE(Trace::CloseFile()) << "closing twice is harmless";
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace engine
