/*
 * Exercises a key-value store that has been installed into an engine: which engine events push its
 * pending writes to disk, and which store is the live one after a second install. Durability is
 * judged by opening the same file through another store, which sees committed data and not what
 * the first one still holds unsaved.
 */
#include "engine/app/StoreService.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace engine;

TEST(StoreServiceTest, PauseQuitAndPeriodicCommitMakeWritesDurable) {
    auto dir = std::filesystem::temp_directory_path() / ("trayful-store-service-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto file = dir / "prefs.sqlite";
    auto reopen = [&] { return KeyValueStore::OpenFile(file); };
    {
        Engine eng;
        KeyValueStore& s = InstallStore(eng, KeyValueStore::OpenFile(file));
        EXPECT_EQ(PersistentStore(), &s);
        s.SetInt("paused", 1);
        eng.SetPaused(true);
        EXPECT_EQ(reopen()->GetInt("paused"), 1);
        eng.SetPaused(false);
        s.SetInt("periodic", 2);
        eng.StepSeconds(1);
        EXPECT_FALSE(reopen()->HasKey("periodic")) << "not yet: the commit interval has not passed";
        eng.StepSeconds(6);
        // Seven seconds of stepped time have now passed since the write, enough for the periodic
        // commit.
        EXPECT_EQ(reopen()->GetInt("periodic"), 2);
        s.SetInt("quit", 3);
        eng.NotifyQuit();
    }
    EXPECT_EQ(reopen()->GetInt("quit"), 3);
    std::filesystem::remove_all(dir);
}

TEST(StoreServiceTest, ASecondStoreReplacesTheFirst) {
    Engine eng;
    InstallStore(eng, KeyValueStore::InMemory());
    KeyValueStore& second = InstallStore(eng, KeyValueStore::InMemory());
    EXPECT_EQ(PersistentStore(), &second);
    second.SetInt("k", 1);
    eng.SetPaused(true);  // the save hook must reach the live store, not the replaced one
    eng.StepSeconds(6);
    EXPECT_FALSE(second.HasUnsavedChanges());
}
