// Stores the process may not write or may not read: the player's values are never hidden, moved
// or reset for a matter of permissions. Root ignores file permissions, so as root each case runs
// in a child process that has become an ordinary user.
#include "engine/log/Log.h"
#include "engine/storage/KeyValueStore.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace engine {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

/// Runs `body` as a user without special rights and returns what it printed: in a child process
/// that dropped root when the tests run as root, else in this process.
std::string AsOrdinaryUser(const std::function<std::string()>& body) {
    if (geteuid() != 0) return body();
    int out[2];
    if (pipe(out) != 0) return "pipe failed";
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        std::string text = setgid(kNobody) == 0 && setuid(kNobody) == 0 ? body() : "cannot drop root";
        const char* p = text.data();
        for (size_t left = text.size(); left > 0;) {
            ssize_t n = write(out[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(out[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return text;
}

/// Opens the store, tries to change it, and reports what was seen as JSON text.
std::string OpenAndTryToWrite(const fs::path& file) {
    CaptureLog log;
    auto store = KeyValueStore::OpenFile(file);
    nlohmann::json seen;
    seen["level"] = store->HasKey("level") ? store->GetInt("level") : -1;
    seen["name"] = store->GetString("name", "<absent>");
    store->SetInt("level", 9);
    seen["saved"] = store->Save();
    seen["errors"] = log.Messages(LogLevel::Error);
    return seen.dump();
}

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct StoreAccessTest : ::testing::Test {
    fs::path folder = fs::temp_directory_path() / ("trayful-store-access-" + std::to_string(getpid()));
    fs::path file = folder / "trayful.sqlite";

    void SetUp() override {
        fs::remove_all(folder);
        fs::create_directories(folder);
        auto store = KeyValueStore::OpenFile(file);
        store->SetInt("level", 5);
        store->SetString("name", "kept");
        ASSERT_TRUE(store->Save());
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(folder, ec);
    }
    /// Gives the folder and its files to the user AsOrdinaryUser runs as (when running as root).
    void HandOver() {
        if (geteuid() != 0) return;
        for (auto& entry : fs::directory_iterator(folder)) ASSERT_EQ(chown(entry.path().c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(StoreAccessTest, AReadOnlyFolderStillGivesThePlayersValues) {
    HandOver();
    const std::string before = Bytes(file);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    const auto seen = nlohmann::json::parse(AsOrdinaryUser([&] { return OpenAndTryToWrite(file); }));
    EXPECT_EQ(seen["level"], 5) << seen.dump();
    EXPECT_EQ(seen["name"], "kept");
    EXPECT_EQ(seen["saved"], false) << "the write is refused";
    ASSERT_EQ(seen["errors"].size(), 1u) << seen.dump();
    const std::string error = seen["errors"][0];
    EXPECT_NE(error.find("store folder '" + folder.string() + "' cannot be written (Permission denied)"), std::string::npos)
        << error;
    EXPECT_EQ(error.find("No such file"), std::string::npos) << error;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(Bytes(file), before);
    EXPECT_EQ(KeyValueStore::OpenFile(file)->GetInt("level"), 5);
}

TEST_F(StoreAccessTest, AStoreThatMayNotBeReadIsLeftWhereItIs) {
    HandOver();
    const std::string before = Bytes(file);
    const std::vector<std::string> files = Files();
    fs::permissions(file, fs::perms::none);
    const auto seen = nlohmann::json::parse(AsOrdinaryUser([&] { return OpenAndTryToWrite(file); }));
    ASSERT_EQ(seen["errors"].size(), 1u) << seen.dump();
    const std::string error = seen["errors"][0];
    EXPECT_NE(error.find("store file '" + file.string() + "' cannot be read (Permission denied)"), std::string::npos)
        << error;
    EXPECT_EQ(error.find("damaged"), std::string::npos) << error;
    EXPECT_EQ(seen["saved"], false) << "nothing is written over a file that could not be read";
    EXPECT_EQ(Files(), files) << "nothing was moved aside or made beside it";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Bytes(file), before);
    auto reopened = KeyValueStore::OpenFile(file);
    EXPECT_EQ(reopened->GetInt("level"), 5);
    EXPECT_EQ(reopened->GetString("name"), "kept");
}

}  // namespace
}  // namespace engine
