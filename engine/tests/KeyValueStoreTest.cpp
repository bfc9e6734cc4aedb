/*
 * Exercises KeyValueStore on real SQLite files and in memory, and checks how ResolveDataFolder
 * picks a folder. A typical file test saves through one store, lets a block end so that store is
 * destroyed, then opens the same path again, so the second store can only know what reached the
 * disk. RawDb goes to the same file without the store, to plant rows, triggers or locks and to
 * read back what was written, while CaptureLog counts the errors reported. Tick takes the time as
 * an argument, so the interval tests pass made-up seconds instead of sleeping. The data-folder
 * tests change process-wide environment variables and have to put them back.
 */
#include "engine/log/Log.h"
#include "engine/storage/DataFolder.h"
#include "engine/storage/KeyValueStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <unistd.h>

namespace engine {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards (permissions restored first so removal works).
class TempFolder {
public:
    // Needs a running test, since current_test_info() is null outside one. The process id keeps
    // parallel runs apart and the counter keeps folders within one run apart; the test name is
    // there for whoever finds a leftover folder.
    TempFolder() {
        static int counter = 0;
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        // Parameterized tests have '/' in their names, which would otherwise turn into extra path
        // levels.
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
        m_path = fs::temp_directory_path() /
                 ("trayful-kv-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + "-" + name);
        // Process ids get reused, so a folder of the same name may remain from a run that was
        // killed.
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    // The loop body runs before the iterator steps into a directory, so a locked folder gets its
    // permissions back before its contents are visited.
    ~TempFolder() {
        std::error_code ec;
        for (auto& entry : fs::recursive_directory_iterator(m_path, ec))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// A file that can't be opened reads as an empty string, so callers that need real content must
// check for that themselves.
std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Raw SQLite access for arranging files and checking what reached the disk.
class RawDb {
public:
    // sqlite3_open creates a missing file, which lets a test build a database from nothing. The
    // timeout makes statements wait up to 2 s for another connection's lock instead of failing at
    // once.
    explicit RawDb(const fs::path& file) {
        EXPECT_EQ(sqlite3_open(file.c_str(), &m_db), SQLITE_OK);
        sqlite3_busy_timeout(m_db, 2000);
    }
    ~RawDb() { sqlite3_close(m_db); }
    void Exec(const std::string& sql) {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << sql;
        // The message is allocated by SQLite and must be released by it; on success the pointer is
        // still null, which sqlite3_free accepts.
        sqlite3_free(error);
    }
    // Each row's first column as bytes (embedded NULs kept).
    std::vector<std::string> Column(const std::string& sql) {
        std::vector<std::string> out;
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(m_db);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // SQLite returns null for a zero-length value, and building a string from null is
            // undefined, hence the "" fallback below. Numbers are converted to text, so a count(*)
            // of 3 comes back as "3".
            const char* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, 0));
            out.emplace_back(bytes ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
        }
        // A statement left open would make sqlite3_close refuse to close the connection.
        sqlite3_finalize(stmt);
        return out;
    }
    sqlite3* Handle() { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

// GoogleTest builds a new fixture object for each test, so each one starts with an empty folder.
// File() stays the same within a test, which is what makes a second Open() a reopening.
class KeyValueStoreFileTest : public testing::Test {
protected:
    fs::path File() const { return m_folder.Path() / "store.db"; }
    std::unique_ptr<KeyValueStore> Open(const KeyValueStoreSettings& settings = {}) {
        return KeyValueStore::OpenFile(File(), settings);
    }
    // Files in the folder whose names start with `prefix`.
    std::vector<fs::path> FilesStartingWith(const std::string& prefix) const {
        std::vector<fs::path> out;
        // Comparing rfind's result at position 0 matches names that begin with the prefix.
        // Directory order is unspecified, so callers that care about order must sort the result.
        for (auto& entry : fs::directory_iterator(m_folder.Path()))
            if (entry.path().filename().string().rfind(prefix, 0) == 0) out.push_back(entry.path());
        return out;
    }

    TempFolder m_folder;
};

// The first store is destroyed at the end of the inner block, so the values read below come from
// the file and not from its memory.
TEST_F(KeyValueStoreFileTest, SavedValuesOfEveryTypeSurviveReopening) {
    {
        CaptureLog log;
        auto store = Open();
        ASSERT_TRUE(store->IsPersistent());
        store->SetString("name", "Ada");
        store->SetInt("level", -42);
        store->SetInt("coins", INT_MAX);
        store->SetFloat("volume", 0.75f);
        EXPECT_TRUE(store->Save());
        EXPECT_FALSE(store->HasUnsavedChanges());
        EXPECT_TRUE(log.Messages(LogLevel::Error).empty());
    }
    auto store = Open();
    EXPECT_EQ(store->GetString("name"), "Ada");
    EXPECT_EQ(store->GetInt("level"), -42);
    EXPECT_EQ(store->GetInt("coins"), INT_MAX);
    EXPECT_EQ(store->GetFloat("volume"), 0.75f);
    EXPECT_FALSE(store->HasKey("missing"));
}

// Destroying a store does not save it: "changed" goes back to the saved 1 and "neverSaved" is
// gone.
TEST_F(KeyValueStoreFileTest, OnlySavedChangesReachTheFile) {
    {
        auto store = Open();
        store->SetInt("kept", 1);
        store->SetInt("changed", 1);
        ASSERT_TRUE(store->Save());
        store->SetInt("changed", 2);
        store->SetInt("neverSaved", 3);
        EXPECT_TRUE(store->HasUnsavedChanges());
    }
    auto store = Open();
    EXPECT_EQ(store->GetInt("kept"), 1);
    EXPECT_EQ(store->GetInt("changed"), 1);
    EXPECT_FALSE(store->HasKey("neverSaved"));
}

// Deletions show in HasKey straight away but reach the file at the next Save, in the order they
// were made relative to writes.
TEST_F(KeyValueStoreFileTest, DeleteKeyAndDeleteAllTakeEffectOnSave) {
    {
        auto store = Open();
        store->SetInt("a", 1);
        store->SetInt("b", 2);
        store->SetString("c", "three");
        ASSERT_TRUE(store->Save());
        store->DeleteKey("a");
        EXPECT_FALSE(store->HasKey("a"));
        ASSERT_TRUE(store->Save());
    }
    {
        auto store = Open();
        EXPECT_FALSE(store->HasKey("a"));
        EXPECT_EQ(store->GetInt("b"), 2);
        store->DeleteAll();
        EXPECT_FALSE(store->HasKey("b"));
        store->SetInt("afterClear", 4);  // a write after DeleteAll must not be swept away with it
        ASSERT_TRUE(store->Save());
    }
    auto store = Open();
    EXPECT_FALSE(store->HasKey("b"));
    EXPECT_FALSE(store->HasKey("c"));
    EXPECT_EQ(store->GetInt("afterClear"), 4);
    // HasKey can only ask about names the test thinks of; listing the table shows that no other
    // row was left behind.
    RawDb raw(File());
    EXPECT_EQ(raw.Column("SELECT key FROM entries"), std::vector<std::string>{"afterClear"});
}

// Triggers planted in the file record each row the store touches, so the test sees the actual
// writes and not just the final values.
TEST_F(KeyValueStoreFileTest, SaveWritesOnlyChangedAndDeletedKeys) {
    {
        auto store = Open();
        for (const char* key : {"a", "b", "c", "d"}) store->SetInt(key, 1);
        ASSERT_TRUE(store->Save());
    }
    {
        RawDb raw(File());
        raw.Exec("CREATE TABLE writes (op TEXT, key TEXT)");
        // Only INSERT and DELETE are logged. Overwriting "b" must therefore reach the table as an
        // INSERT to appear as 'put'; a plain UPDATE would leave no trace in writes and fail the
        // test.
        raw.Exec("CREATE TRIGGER on_insert AFTER INSERT ON entries BEGIN INSERT INTO writes VALUES ('put', NEW.key); END");
        raw.Exec("CREATE TRIGGER on_delete AFTER DELETE ON entries BEGIN INSERT INTO writes VALUES ('del', OLD.key); END");
    }
    {
        auto store = Open();
        store->SetInt("b", 2);
        store->SetInt("c", 1);  // the value it already has: nothing to write
        store->DeleteKey("d");
        // The delete trigger fires per removed row, so a key that was never in the table adds
        // nothing to the log.
        store->DeleteKey("neverStored");
        ASSERT_TRUE(store->Save());
        EXPECT_TRUE(store->Save());  // nothing left to write
    }
    // Ordering by rowid gives the log in the order of the writes: the put of "b", then the delete
    // of "d".
    RawDb raw(File());
    EXPECT_EQ(raw.Column("SELECT op || ':' || key FROM writes ORDER BY rowid"),
              (std::vector<std::string>{"put:b", "del:d"}));
}

// A value is readable only as the type last written: the string "12" is not parsed into the int
// 12, nor is an int widened to a float. Writing another type under the same key replaces the old
// value and its type.
TEST(KeyValueStoreTypes, ReadingAnotherTypeGivesTheDefault) {
    struct Case {
        const char* name;
        std::function<void(KeyValueStore&)> write;
        // The three wanted results hold the stored value for the matching type and the caller's
        // default ("dflt", -1, -1.f) for the other two.
        std::string wantString;
        int wantInt;
        float wantFloat;
    };
    const Case cases[] = {
        {"string", [](KeyValueStore& s) { s.SetString("k", "12"); }, "12", -1, -1.f},
        {"int", [](KeyValueStore& s) { s.SetInt("k", 12); }, "dflt", 12, -1.f},
        {"float", [](KeyValueStore& s) { s.SetFloat("k", 12.f); }, "dflt", -1, 12.f},
        {"int replaced by string", [](KeyValueStore& s) { s.SetInt("k", 5); s.SetString("k", "x"); }, "x", -1, -1.f},
        {"float replaced by int", [](KeyValueStore& s) { s.SetFloat("k", 5.f); s.SetInt("k", 7); }, "dflt", 7, -1.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = KeyValueStore::InMemory();
        c.write(*store);
        // HasKey ignores the type, so it is true even where two of the three getters fall back to
        // their defaults.
        EXPECT_TRUE(store->HasKey("k"));
        EXPECT_EQ(store->GetString("k", "dflt"), c.wantString);
        EXPECT_EQ(store->GetInt("k", -1), c.wantInt);
        EXPECT_EQ(store->GetFloat("k", -1.f), c.wantFloat);
    }
    // Without a default argument, a missing key reads as an empty string or zero.
    auto store = KeyValueStore::InMemory();
    EXPECT_EQ(store->GetString("absent"), "");
    EXPECT_EQ(store->GetInt("absent"), 0);
    EXPECT_EQ(store->GetFloat("absent"), 0.f);
}

// All three entries hold a seven, so only a type saved along with the value can tell them apart
// after reopening.
TEST_F(KeyValueStoreFileTest, TypesAreKeptAcrossReopening) {
    {
        auto store = Open();
        store->SetString("s", "7");
        store->SetInt("i", 7);
        store->SetFloat("f", 7.f);
        ASSERT_TRUE(store->Save());
    }
    auto store = Open();
    EXPECT_EQ(store->GetInt("s", -1), -1);
    EXPECT_EQ(store->GetString("i", "d"), "d");
    EXPECT_EQ(store->GetInt("f", -1), -1);
    EXPECT_EQ(store->GetFloat("i", -1.f), -1.f);
    EXPECT_EQ(store->GetString("s"), "7");
}

std::string FloatKey(size_t i) {
    std::string key = "f";  // appended, not "f" + ...: g++ 12 warns falsely (-Wrestrict) at -O2
    key += std::to_string(i);
    return key;
}

TEST_F(KeyValueStoreFileTest, FloatsRoundTripBitForBit) {
    // These are values that decimal text with too few digits, or a careless parser, would change.
    // 16777217 is 2^24 + 1, which a float cannot hold, so the entry itself is already 16777216.
    const float values[] = {0.1f,
                            -0.f,
                            1.f / 3.f,
                            16777217.f,
                            -123456.789f,
                            std::nextafter(1.f, 2.f),
                            FLT_MAX,
                            -FLT_MAX,
                            FLT_MIN,
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    {
        auto store = Open();
        for (size_t i = 0; i < std::size(values); ++i) store->SetFloat(FloatKey(i), values[i]);
        store->SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
        ASSERT_TRUE(store->Save());
    }
    auto store = Open();
    for (size_t i = 0; i < std::size(values); ++i) {
        // 42 is not in the list, so a key that failed to load can't pass as a correct value.
        float read = store->GetFloat(FloatKey(i), 42.f);
        // Compares bytes because == treats -0 and 0 as equal and would miss a lost sign. NaN is
        // checked apart with isnan, as its exact bits are not promised here.
        EXPECT_EQ(std::memcmp(&read, &values[i], sizeof read), 0) << "value " << values[i] << " read back as " << read;
    }
    EXPECT_TRUE(std::isnan(store->GetFloat("nan")));
    RawDb raw(File());
    // Floats are kept as text in the value column; f0 is the 0.1f entry.
    EXPECT_EQ(raw.Column("SELECT typeof(value) FROM entries WHERE key = 'f0'"), std::vector<std::string>{"text"});
}

// Keys must reach SQLite as data with an explicit length, neither pasted into a statement nor cut
// at a NUL. The NUL key is built with length 10 (3 + 1 + 6) because the plain constructor would
// stop after "nul".
TEST_F(KeyValueStoreFileTest, KeysWithQuotesAndSqlAreStoredLiterally) {
    const std::string keys[] = {
        "it's",
        "\"double\"",
        "x'); DROP TABLE entries; --",
        "' OR '1'='1",
        "%_*",
        std::string("nul\0inside", 10),
        "",
        "ключ 🍒",
    };
    {
        auto store = Open();
        for (size_t i = 0; i < std::size(keys); ++i) store->SetString(keys[i], "value " + keys[i]);
        ASSERT_TRUE(store->Save());
    }
    auto store = Open();
    for (const std::string& key : keys) EXPECT_EQ(store->GetString(key, "missing"), "value " + key) << key;
    // A key truncated at its NUL would turn up under this shorter name.
    EXPECT_FALSE(store->HasKey("nul"));
    RawDb raw(File());
    auto stored = raw.Column("SELECT key FROM entries");
    // The query has no ORDER BY, so the rows are compared as sets.
    EXPECT_EQ(std::set<std::string>(stored.begin(), stored.end()), std::set<std::string>(std::begin(keys), std::end(keys)));
}

// One way to spoil a store: make receives a path where no file exists yet and must leave a
// non-empty file there.
struct DamagedCase {
    const char* name;
    std::function<void(const fs::path&)> make;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it, a
// failure would show the struct's raw bytes.
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

// A store file saved by the store itself, to be broken afterwards.
void MakeHealthyStore(const fs::path& file) {
    {
        auto store = KeyValueStore::OpenFile(file);
        // 200 values of 100 bytes make at least 20000 bytes, enough to spread the table over
        // several 4096-byte pages, which the page-overwriting case depends on.
        for (int i = 0; i < 200; ++i) store->SetString("key" + std::to_string(i), std::string(100, 'v'));
        ASSERT_TRUE(store->Save());
    }
    RawDb raw(file);
    raw.Exec("PRAGMA journal_mode=DELETE");  // fold the WAL in so the file alone holds everything
}

// The cases run from bytes with no SQLite header at all to a valid database whose table has the
// wrong columns. The header case writes 16 header bytes and 4080 filler bytes, 4096 in total, so
// it looks right at the start and fails further in.
const DamagedCase kDamagedCases[] = {
    {"garbage bytes",
     [](const fs::path& file) {
         std::string bytes(8192, '\0');
         // A fixed formula instead of random data keeps runs repeatable: the first byte is 13, the
         // second is 7932 % 251 = 151.
         for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919u + 13u) % 251u);
         WriteBytes(file, bytes);
     }},
    {"garbage with a journal beside it",
     [](const fs::path& file) {
         WriteBytes(file, std::string(4096, '\x5a'));
         WriteBytes(file.string() + "-wal", "stale write-ahead log");
         WriteBytes(file.string() + "-journal", "stale rollback journal");
     }},
    {"short text", [](const fs::path& file) { WriteBytes(file, "not a database\n"); }},
    {"SQLite header over garbage",
     [](const fs::path& file) { WriteBytes(file, std::string("SQLite format 3\0", 16) + std::string(4080, '\x33')); }},
    {"overwritten table page",
     [](const fs::path& file) {
         MakeHealthyStore(file);
         std::string bytes = ReadBytes(file);
         // Makes sure the file is longer than 12288 bytes, so the fill of bytes 4096 to 8191 stays
         // inside it. Page 1 with the header is left whole, so the file still looks like a
         // database until its table is read.
         ASSERT_GT(bytes.size(), 3u * 4096u);
         std::fill(bytes.begin() + 4096, bytes.begin() + 2 * 4096, '\xA5');  // page 2: the table's root
         WriteBytes(file, bytes);
     }},
    {"table of another shape",
     [](const fs::path& file) {
         RawDb raw(file);
         raw.Exec("CREATE TABLE entries (name TEXT, data BLOB)");
         raw.Exec("INSERT INTO entries VALUES ('a', 'b')");
     }},
};

class KeyValueStoreDamagedTest : public KeyValueStoreFileTest, public testing::WithParamInterface<DamagedCase> {};

// Opening a damaged file must move it aside unchanged under a new name, log one error that names
// both paths, and hand back an empty persistent store at the original path.
TEST_P(KeyValueStoreDamagedTest, DamagedFileIsKeptAsideAndAFreshStoreWorks) {
    GetParam().make(File());
    // Has to be read before Open(), which moves the file away.
    const std::string original = ReadBytes(File());
    ASSERT_FALSE(original.empty());
    std::map<std::string, std::string> journals;  // suffix -> bytes
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        if (fs::exists(File().string() + suffix)) journals[suffix] = ReadBytes(File().string() + suffix);
    {
        CaptureLog log;
        auto store = Open();
        auto errors = log.Messages(LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u) << testing::PrintToString(errors);
        EXPECT_NE(errors[0].find(File().string()), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("damaged"), std::string::npos) << errors[0];

        auto aside = FilesStartingWith("store.db.damaged-");
        // Just the damaged file and the journals seen beforehand may carry the new prefix; with
        // "-wal" and "-journal" present that makes three.
        ASSERT_EQ(aside.size(), 1u + journals.size());
        std::sort(aside.begin(), aside.end());  // the file itself sorts before its journals
        EXPECT_NE(errors[0].find(aside[0].string()), std::string::npos) << errors[0];
        EXPECT_TRUE(ReadBytes(aside[0]) == original) << "the damaged file's bytes changed";
        // Journals go with the file: left behind they would be replayed into the fresh store.
        for (const auto& [suffix, bytes] : journals)
            EXPECT_EQ(ReadBytes(aside[0].string() + suffix), bytes) << suffix;

        ASSERT_TRUE(store->IsPersistent());
        // "key1" is one of the keys MakeHealthyStore writes, so this shows that nothing from the
        // damaged table is carried over.
        EXPECT_FALSE(store->HasKey("key1"));
        store->SetInt("fresh", 9);
        EXPECT_TRUE(store->Save());
    }
    // The second opening must log nothing: the replacement file is healthy, so recovery happens
    // once.
    CaptureLog log;
    auto store = Open();
    EXPECT_EQ(store->GetInt("fresh"), 9);
    EXPECT_TRUE(log.Messages(LogLevel::Error).empty());
}

// Test names may hold only letters, digits and underscores, so "garbage bytes" becomes
// "garbage_bytes". Case names must still differ after this replacement, as duplicates are
// rejected.
INSTANTIATE_TEST_SUITE_P(StoreFiles, KeyValueStoreDamagedTest, testing::ValuesIn(kDamagedCases),
                         [](const testing::TestParamInfo<DamagedCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// Single bad rows do not make the whole file damaged: the store skips them, loads the rest and
// reports them together in one error.
TEST_F(KeyValueStoreFileTest, UnreadableEntriesAreReportedAndLeftInTheFile) {
    {
        auto store = Open();
        store->SetInt("good", 5);
        ASSERT_TRUE(store->Save());
    }
    {
        RawDb raw(File());
        // The columns are key, type and value. The rows fail in three ways: text that is no
        // number, an unknown type, and a number with something after it, which must not be read as
        // 1.5.
        raw.Exec("INSERT INTO entries VALUES ('badInt', 'int', 'twelve'), ('badKind', 'colour', 'red'), "
                 "('badFloat', 'float', '1.5x')");
    }
    {
        CaptureLog log;
        auto store = Open();
        auto errors = log.Messages(LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("3 entries"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(File().string()), std::string::npos) << errors[0];
        EXPECT_EQ(store->GetInt("good"), 5);
        EXPECT_FALSE(store->HasKey("badInt"));
        store->SetInt("other", 1);
        ASSERT_TRUE(store->Save());
    }
    // Saving "other" must leave rows the store could not understand as they were, so all three are
    // still there.
    RawDb raw(File());
    EXPECT_EQ(raw.Column("SELECT count(*) FROM entries WHERE key LIKE 'bad%'"), std::vector<std::string>{"3"});
}

struct UnusableFolderCase {
    const char* name;
    // Root ignores permission bits, so a case that relies on them proves nothing when run as root
    // and is skipped.
    bool needsNonRoot;
    std::function<fs::path(const fs::path& folder)> arrange;  // returns the store file to open
};

// Read and execute without write lets the folder be entered and listed, while creating store.db in
// it fails. In the second case a plain file stands where a folder is needed, which stops root as
// well.
const UnusableFolderCase kUnusableFolders[] = {
    {"folder not writable", true,
     [](const fs::path& folder) {
         fs::create_directories(folder / "locked");
         fs::permissions(folder / "locked", fs::perms::owner_read | fs::perms::owner_exec);
         return folder / "locked" / "store.db";
     }},
    {"parent is a file", false,
     [](const fs::path& folder) {
         WriteBytes(folder / "plain-file", "x");
         return folder / "plain-file" / "store.db";
     }},
};

// The cases share one temporary folder and therefore need different names inside it.
TEST_F(KeyValueStoreFileTest, UnusableFolderFallsBackToMemoryWithAnError) {
    for (const UnusableFolderCase& c : kUnusableFolders) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && geteuid() == 0) {
            std::cout << "[ note     ] skipping '" << c.name << "': root can write anywhere\n";
            continue;
        }
        const fs::path file = c.arrange(m_folder.Path());
        CaptureLog log;
        auto store = KeyValueStore::OpenFile(file);
        auto errors = log.Messages(LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(file.string()), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("in-memory"), std::string::npos) << errors[0];
        EXPECT_FALSE(store->IsPersistent());
        store->SetString("k", "still usable");
        EXPECT_EQ(store->GetString("k"), "still usable");
        // A store that fell back to memory reports failure from Save, so the caller learns that
        // nothing was kept. One made with InMemory() on purpose returns true instead.
        EXPECT_FALSE(store->Save());
        EXPECT_EQ(log.Messages(LogLevel::Error).size(), 1u) << "a failing fallback save must not log again";
    }
}

TEST_F(KeyValueStoreFileTest, FailedSaveKeepsChangesAndALaterSaveSucceeds) {
    {
        auto store = Open();
        store->SetInt("existing", 1);
        ASSERT_TRUE(store->Save());
    }
    // With no busy timeout, Save fails at once on the lock instead of waiting for it.
    auto store = Open({.busyTimeoutMilliseconds = 0});
    store->SetString("pending", "p");
    store->DeleteKey("existing");
    {
        RawDb writer(File());
        writer.Exec("BEGIN IMMEDIATE");  // holds the write lock the store needs
        CaptureLog log;
        EXPECT_FALSE(store->Save());
        auto errors = log.Messages(LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(File().string()), std::string::npos) << errors[0];
        // The count covers both the pending write and the pending delete.
        EXPECT_NE(errors[0].find("2 changes"), std::string::npos) << errors[0];
        EXPECT_TRUE(store->HasUnsavedChanges());
        EXPECT_EQ(store->GetString("pending"), "p");

        // A failed periodic save waits a full interval before trying again instead of every frame.
        store->Tick(0.0);
        // Tick 0.0 starts the count, and 5.0 tries and logs the second error. 5.1 and 9.9 fall
        // within 5 s of that attempt and stay quiet, so the total is two including the explicit
        // Save.
        store->Tick(5.0);
        store->Tick(5.1);
        store->Tick(9.9);
        EXPECT_EQ(log.Messages(LogLevel::Error).size(), 2u);
        // Releases the lock before the tick at 10.0, the next moment a save is due.
        writer.Exec("ROLLBACK");
    }
    store->Tick(10.0);
    EXPECT_FALSE(store->HasUnsavedChanges());
    // Closes the first store so that the check below reads the file through a new one.
    store.reset();
    auto reopened = Open();
    EXPECT_EQ(reopened->GetString("pending"), "p");
    EXPECT_FALSE(reopened->HasKey("existing"));
}

// The steps share one store and run in order, each depending on the times of those before it.
TEST(KeyValueStoreTick, SavesOnlyWhenChangedAndTheIntervalHasPassed) {
    struct Step {
        double now;
        bool changeBefore;
        bool unsavedAfter;
    };
    // The idle tick at 130 does not restart the interval: the last save was at 110, so the change
    // at 131 is 21 s later and is saved at once. The jump back to 3 starts a new count, which
    // makes 8 the next due time.
    const Step steps[] = {
        {100.0, true, true},   // the first tick only starts the count
        {104.9, false, true},  //
        {105.0, false, false}, // 5 s after the count started
        {106.0, true, true},   // changed 1 s after a save: wait
        {109.9, false, true},  //
        {110.0, false, false}, //
        {130.0, false, false}, // nothing changed: nothing to do
        {131.0, true, false},  // long since the last save: saved at once
        {3.0, true, true},     // clock started over: count from here
        {8.0, false, false},
    };
    auto store = KeyValueStore::InMemory({.autoSaveSeconds = 5.0});
    int change = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("tick at " + std::to_string(step.now));
        // The value must differ each time, because setting the value a key already has is not a
        // change to save.
        if (step.changeBefore) store->SetInt("counter", ++change);
        store->Tick(step.now);
        EXPECT_EQ(store->HasUnsavedChanges(), step.unsavedAfter);
    }
}

// Save takes no time argument, so the interval restarts from the latest tick, here 1.0. With 2 s
// between saves, 2.5 is too early and 3.0 is due; counting from 0.0 instead would have saved "b"
// at 2.5.
TEST_F(KeyValueStoreFileTest, TickSaveIsDurableAndExplicitSaveRestartsTheInterval) {
    {
        auto store = Open({.autoSaveSeconds = 2.0});
        store->Tick(0.0);
        store->SetInt("a", 1);
        store->Tick(1.0);
        ASSERT_TRUE(store->Save());  // e.g. on pause, at t = 1
        store->SetInt("b", 2);
        store->Tick(2.5);
        EXPECT_TRUE(store->HasUnsavedChanges());
        store->Tick(3.0);
        EXPECT_FALSE(store->HasUnsavedChanges());
    }
    auto store = Open();
    EXPECT_EQ(store->GetInt("a"), 1);
    EXPECT_EQ(store->GetInt("b"), 2);
}

// With no file behind it, Save still succeeds and clears the unsaved state, so callers need no
// special case for a memory-only store.
TEST(KeyValueStoreInMemory, KeepsValuesAndSaveSucceeds) {
    auto store = KeyValueStore::InMemory();
    EXPECT_FALSE(store->IsPersistent());
    store->SetString("s", "x");
    store->DeleteKey("s");
    store->SetInt("i", 3);
    EXPECT_TRUE(store->HasUnsavedChanges());
    EXPECT_TRUE(store->Save());
    EXPECT_FALSE(store->HasUnsavedChanges());
    EXPECT_FALSE(store->HasKey("s"));
    EXPECT_EQ(store->GetInt("i"), 3);
    store->DeleteAll();
    EXPECT_FALSE(store->HasKey("i"));
}

// Sets the data-folder variables for one test and restores them afterwards.
class DataFolderTest : public testing::Test {
protected:
    // m_saved is filled in this order and read back by the same index, so the two must stay in
    // step.
    static constexpr const char* kNames[] = {"TRAYFUL_DATA_DIR", "XDG_DATA_HOME", "HOME"};
    void SetUp() override {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            // nullopt marks a variable that was not set, which TearDown has to tell apart from one
            // set to an empty string.
            m_saved.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    // Runs even after a failed assertion, so altered variables don't leak into later tests in the
    // same process.
    void TearDown() override {
        for (size_t i = 0; i < std::size(kNames); ++i) {
            if (m_saved[i]) setenv(kNames[i], m_saved[i]->c_str(), 1);
            else unsetenv(kNames[i]);
        }
    }
    // An empty value means "not set" here, which lets the case table use "" for sources that are
    // absent.
    static void Set(const char* name, const std::string& value) {
        if (value.empty()) unsetenv(name);
        else setenv(name, value.c_str(), 1);
    }

    TempFolder m_folder;
    std::vector<std::optional<std::string>> m_saved;
};

// The command line and TRAYFUL_DATA_DIR name the folder itself, while XDG_DATA_HOME and HOME name
// a shared base to which "trayful" is added. A relative XDG_DATA_HOME is passed over, and HOME is
// used.
TEST_F(DataFolderTest, ChoosesTheFirstSourceGivenAndCreatesIt) {
    const fs::path root = m_folder.Path();
    struct Case {
        const char* name;
        std::string cli, dataDir, xdg, home;
        fs::path want;
    };
    const Case cases[] = {
        {"command line wins", (root / "cli").string(), (root / "env").string(), (root / "xdg").string(),
         (root / "home").string(), root / "cli"},
        {"TRAYFUL_DATA_DIR next", "", (root / "env").string(), (root / "xdg").string(), (root / "home").string(),
         root / "env"},
        {"XDG_DATA_HOME next", "", "", (root / "xdg").string(), (root / "home").string(), root / "xdg" / "trayful"},
        {"relative XDG_DATA_HOME ignored", "", "", "relative/xdg", (root / "home").string(),
         root / "home" / ".local" / "share" / "trayful"},
        {"HOME last", "", "", "", (root / "home").string(), root / "home" / ".local" / "share" / "trayful"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Set("TRAYFUL_DATA_DIR", c.dataDir);
        Set("XDG_DATA_HOME", c.xdg);
        Set("HOME", c.home);
        std::string error;
        fs::path got = ResolveDataFolder(c.cli, &error);
        EXPECT_EQ(got, c.want);
        // The last two cases want the same folder, so the final one also shows that an existing
        // folder is accepted without an error.
        EXPECT_TRUE(fs::is_directory(c.want));
        EXPECT_EQ(error, "");
    }
}

// Failure is an empty path either way. Given an error string, the reason goes there and must name
// the folder in a single line; without one, it goes to the log.
TEST_F(DataFolderTest, ReportsAFolderThatCannotBeMade) {
    WriteBytes(m_folder.Path() / "plain-file", "x");
    const std::string wanted = (m_folder.Path() / "plain-file" / "data").string();
    std::string error;
    EXPECT_EQ(ResolveDataFolder(wanted, &error), fs::path());
    EXPECT_NE(error.find(wanted), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);

    // With no command-line value and no variable set there is nothing to choose from, and the
    // logged error should point the user to the option that helps.
    for (const char* name : kNames) unsetenv(name);
    CaptureLog log;
    EXPECT_EQ(ResolveDataFolder(""), fs::path());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "--data-dir"));
}

}  // namespace
}  // namespace engine
