/*
 * Exercises the outbox against real SQLite files in scratch folders, along with the event id
 * scopes and the JSON conversion. A typical case opens an outbox, hands rows over and checks them
 * through the outbox's readers, which wait for the writer, or through Query, which uses a
 * connection of its own and so sees only committed rows. Query does not wait: a test first closes
 * the outbox, or calls WaitStored or a reader. Cases about a stalled or failing writer hold the
 * database's write lock from outside with WriteLockHolder, and CaptureLog collects the error lines
 * they count.
 */
#include "sdk/outbox/Outbox.h"

#include "engine/log/Log.h"
#include "sdk/outbox/PayloadJson.h"
#include "sdk/outbox/tests/OutboxTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

namespace {

using engine::CaptureLog;
using engine::LogLevel;
using outboxtest::ReadBytes;
using outboxtest::ScratchFolder;
using outboxtest::WriteBytes;
using outboxtest::WriteLockHolder;
using sdk::AppendResult;
using sdk::Outbox;
namespace fs = std::filesystem;

// Reads the file the way a person would, with the sqlite3 library and plain SQL.
std::vector<std::string> Query(const fs::path& file, const char* sql) {
    // Columns are joined with '|' and an SQL NULL becomes the word NULL, so a row (1, NULL) reads
    // "1|NULL". A file that does not open or SQL that does not compile gives an empty list, which
    // callers notice by comparing sizes or rows.
    sqlite3* db = nullptr;
    std::vector<std::string> out;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                std::string row;
                for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                    const unsigned char* text = sqlite3_column_text(stmt, c);
                    row += (c ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
                }
                out.push_back(row);
            }
        }
        // A failed prepare leaves stmt null, which sqlite3_finalize accepts. Finalizing must come
        // before the close, which refuses while a statement is open.
        sqlite3_finalize(stmt);
    }
    // SQLite usually hands back a connection even when opening fails, so the close runs on both
    // paths.
    sqlite3_close(db);
    return out;
}

// GoogleTest builds a new fixture for each test, so each one starts with a scratch folder of its
// own. File() only names the path; Outbox::Open creates the database.
struct OutboxTest : ::testing::Test {
    ScratchFolder folder{"outbox"};
    fs::path File() const { return folder.Path() / "service.sqlite"; }
};

TEST_F(OutboxTest, RowsArePlainSqlARepeatedIdIsIgnoredAndTheyOutliveTheProcessObject) {
    // The counter is shared by every outbox of the process, so only its growth since this point
    // says anything about this test.
    const int64_t duplicatesBefore = Outbox::DuplicateAppends();
    {
        auto outbox = Outbox::Open(File());
        ASSERT_TRUE(outbox->IsAvailable());
        EXPECT_EQ(outbox->Append("event", "game_level_started", R"({"level":3})", "id-1"), AppendResult::Accepted);
        EXPECT_EQ(outbox->Append("identify", "$identify", R"({"$set":{"a":1}})"), AppendResult::Accepted);
        EXPECT_EQ(outbox->Append("event", "game_level_started", R"({"level":99})", "id-1"), AppendResult::Accepted);
        // Count waits for the writer, and duplicates are counted at commit; reading the counter
        // before this line could still give 0.
        EXPECT_EQ(outbox->Count(), 2);
        EXPECT_EQ(Outbox::DuplicateAppends() - duplicatesBefore, 1);
    }
    // Level 3 rather than 99 shows that the repeated id left the first row untouched instead of
    // replacing it.
    EXPECT_EQ(Query(File(), "SELECT seq, event_id, kind, name, payload, state, uploaded_at FROM outbox WHERE event_id = 'id-1'"),
              std::vector<std::string>{"1|id-1|event|game_level_started|{\"level\":3}|stored|NULL"});
    // WAL mode is recorded in the database file, so a new connection reports it after the outbox
    // has closed.
    EXPECT_EQ(Query(File(), "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    const auto times = Query(File(), "SELECT time FROM outbox");
    ASSERT_EQ(times.size(), 2u);
    // 24 characters are 10 for the date, the T at index 10, 12 for the time with milliseconds, and
    // the Z.
    for (const std::string& t : times) EXPECT_TRUE(t.size() == 24 && t[10] == 'T' && t.back() == 'Z') << t;
    const auto ids = Query(File(), "SELECT event_id FROM outbox WHERE kind = 'identify'");
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0].size(), 32u) << "a fresh id is 32 hex digits";

    auto reopened = Outbox::Open(File());
    EXPECT_EQ(reopened->Count(), 2);
    EXPECT_EQ(reopened->Append("event", "x", "{}", "id-1"), AppendResult::Accepted);
    EXPECT_TRUE(reopened->WaitStored());
    EXPECT_EQ(Outbox::DuplicateAppends() - duplicatesBefore, 2) << "ids are remembered across runs";
    EXPECT_EQ(reopened->Count(), 2);
}

TEST_F(OutboxTest, TheLogIsCopiedIntoTheFileAsItGrows) {
    // The outbox stays open through the check: closing the last connection to a WAL database
    // normally checkpoints it, which would hide whether the running outbox does so.
    auto outbox = Outbox::Open(File());
    const std::string payload = "{\"v\":\"" + std::string(2000, 'x') + "\"}";
    // Each payload is 2008 bytes, so 1500 rows bring about 3 MB, well over the 1 MB the file must
    // reach. The polling below gives up after 200 waits of 50 ms, about 10 seconds.
    for (int i = 0; i < 1500; ++i) ASSERT_EQ(outbox->Append("event", "e", payload), AppendResult::Accepted);
    // The checkpoint runs on the outbox's own thread: give a slow machine time.
    for (int wait = 0; wait < 200 && fs::file_size(File()) < 1024 * 1024; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GE(fs::file_size(File()), 1024u * 1024) << "the rows reached the database file, not only its log";
}

TEST(OutboxEventIdScope, RowIdsComeFromTheInnermostScopeOfThisThreadOnly) {
    EXPECT_EQ(sdk::OutboxEventIdScope::RowId("event"), "");
    {
        const sdk::OutboxEventIdScope outer("a");
        EXPECT_EQ(sdk::OutboxEventIdScope::RowId("event"), "a:event");
        {
            const sdk::OutboxEventIdScope inner("b");
            // The inner id replaces the outer one and is not joined to it: "b:identify", not
            // "a:b:identify".
            EXPECT_EQ(sdk::OutboxEventIdScope::RowId("identify"), "b:identify");
        }
        EXPECT_EQ(sdk::OutboxEventIdScope::Current(), "a");
        // The starting text tells a thread that never wrote its answer from one that got the empty
        // id.
        std::string onOtherThread = "unset";
        std::thread([&] { onOtherThread = sdk::OutboxEventIdScope::RowId("event"); }).join();
        EXPECT_EQ(onOtherThread, "") << "a client's own threads are not inside the caller's scope";
    }
    EXPECT_EQ(sdk::OutboxEventIdScope::Current(), "");
}

TEST_F(OutboxTest, StoredRowsComeOldestFirstAndUploadedOnesLeaveTheQueue) {
    auto outbox = Outbox::Open(File());
    for (int i = 0; i < 5; ++i) outbox->Append("event", "e" + std::to_string(i), "{}");
    std::vector<sdk::OutboxRow> first = outbox->Stored(3);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].name, "e0");
    EXPECT_EQ(first[2].name, "e2");
    // Append does not return a seq, so the numbers to mark come from the rows just read.
    ASSERT_TRUE(outbox->MarkUploaded({first[0].seq, first[1].seq, first[2].seq}));
    std::vector<sdk::OutboxRow> rest = outbox->Stored(10);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].name, "e3");
    EXPECT_EQ(outbox->Count("uploaded"), 3);
    EXPECT_EQ(outbox->Count("stored"), 2);
    EXPECT_EQ(Query(File(), "SELECT count(*) FROM outbox WHERE state = 'uploaded' AND uploaded_at IS NOT NULL"),
              std::vector<std::string>{"3"});
}

TEST_F(OutboxTest, ThreadsAppendingTogetherLoseNothing) {
    auto outbox = Outbox::Open(File());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // No id is passed, so each row gets a fresh one. Two equal ids would lose a row as a
            // duplicate and leave Count below 4 * 50 = 200.
            for (int i = 0; i < 50; ++i) outbox->Append("event", "t" + std::to_string(t), "{}");
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(outbox->Count(), 200);
}

TEST_F(OutboxTest, TheWriterStoresRowsInHandOverOrderAndWaitStoredMeansInTheFile) {
    auto outbox = Outbox::Open(File());
    // One thread's rows in its order, however the writer batches them; four threads together
    // interleave but each keeps its own order, also while some of them wait for their rows (and
    // commit what waits themselves) as the writer commits others.
    for (int i = 0; i < 300; ++i) ASSERT_EQ(outbox->Append("event", "main", std::to_string(i)), AppendResult::Accepted);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                outbox->Append("event", "t" + std::to_string(t), std::to_string(i));
                // Threads 1 and 3 wait at i = 0, 7, ..., 98, 15 times each, while threads 0 and 2
                // only append; this mixes commits made by waiters with those of the writer.
                if (t % 2 == 1 && i % 7 == 0) {
                    EXPECT_TRUE(outbox->WaitStored());
                }
            }
        });
    for (auto& th : threads) th.join();
    ASSERT_TRUE(outbox->WaitStored());
    // Read through a connection of its own: the rows are in the file, not only in the outbox's memory.
    const auto rows = Query(File(), "SELECT name, payload FROM outbox ORDER BY seq");
    // 300 rows from the main thread and 4 * 100 from the others.
    ASSERT_EQ(rows.size(), 700u);
    std::map<std::string, int> next;
    for (const std::string& row : rows) {
        const std::string name = row.substr(0, row.find('|'));
        // A name not met before starts at 0 in the map, so each name's payloads must read 0, 1, 2,
        // ... in seq order, whatever rows of other threads lie between. A lost or swapped row
        // breaks the sequence.
        EXPECT_EQ(row.substr(row.find('|') + 1), std::to_string(next[name]++)) << name;
    }
    EXPECT_EQ(next["main"], 300);
    EXPECT_TRUE(outbox->WaitStored()) << "nothing waits";
}

TEST_F(OutboxTest, ReadersSeeEveryRowHandedOverBeforeThem) {
    auto outbox = Outbox::Open(File());
    // The outbox is opened first, so the file and its table exist before the lock is taken.
    WriteLockHolder lock(File());
    ASSERT_TRUE(lock.Locked());
    outbox->Append("event", "first", "{}", "id-first");
    outbox->Append("revenue", "revenue_amount", "{}");
    // The writer cannot commit while the lock is held: the readers wait for it.
    std::thread release([&] {
        // The hold must stay shorter than the outbox's busy timeout, or the commit would fail
        // instead of waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        lock.Release();
    });
    EXPECT_EQ(outbox->Count(), 2);
    release.join();
    // With no row found, value_or gives an empty kind, so the comparison fails rather than reading
    // an empty optional.
    EXPECT_EQ(outbox->Last("revenue").value_or(sdk::OutboxRow{}).kind, "revenue");
    // A new row goes in before Stored and another before All, so each reader has to do its own
    // waiting; the earlier Count cannot have covered them.
    outbox->Append("event", "third", "{}");
    ASSERT_EQ(outbox->Stored(10).size(), 3u);
    outbox->Append("event", "fourth", "{}");
    const auto all = outbox->All();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].eventId, "id-first");
    EXPECT_EQ(all[3].name, "fourth");
}

TEST_F(OutboxTest, ARepeatedIdIsStoredOnceInOneBatchAcrossBatchesAndAcrossRuns) {
    const int64_t before = Outbox::DuplicateAppends();
    {
        auto outbox = Outbox::Open(File());
        WriteLockHolder lock(File());
        // The writer waits for the lock with the first row; both copies gather behind it and go in
        // one batch.
        outbox->Append("event", "first", "{}", "id-first");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the writer takes it and waits
        outbox->Append("event", "a", R"({"copy":1})", "id-a");
        outbox->Append("event", "a", R"({"copy":2})", "id-a");
        lock.Release();
        ASSERT_TRUE(outbox->WaitStored());
        outbox->Append("event", "a", R"({"copy":3})", "id-a");  // a later batch
        outbox->Append("event", "b", "{}", "id-b");
        ASSERT_TRUE(outbox->WaitStored());
        EXPECT_EQ(outbox->Count(), 3);
    }
    auto reopened = Outbox::Open(File());
    reopened->Append("event", "b", "{}", "id-b");
    // Count comes before the counter is read, since the drop of the repeated "id-b" is counted
    // only when its batch commits.
    EXPECT_EQ(reopened->Count(), 3);
    // The three drops are copy 2 in the same batch, copy 3 in a later one, and "id-b" after
    // reopening.
    EXPECT_EQ(Outbox::DuplicateAppends() - before, 3);
    EXPECT_EQ(Query(File(), "SELECT payload FROM outbox WHERE event_id = 'id-a'"), std::vector<std::string>{R"({"copy":1})"})
        << "the first copy is the one kept";
}

TEST_F(OutboxTest, ClosingCommitsTheRowsStillWaiting) {
    {
        auto outbox = Outbox::Open(File());
        WriteLockHolder lock(File());
        for (int i = 0; i < 50; ++i) outbox->Append("event", "e", std::to_string(i));
        // Nothing can be committed yet; the lock goes while the outbox is closing.
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            lock.Release();
        });
        // Destroying the outbox blocks until the waiting rows are in, so the thread that frees the
        // lock has to be running already.
        outbox.reset();
        release.join();
    }
    const auto rows = Query(File(), "SELECT payload FROM outbox ORDER BY seq");
    ASSERT_EQ(rows.size(), 50u);
    EXPECT_EQ(rows.front(), "0");
    EXPECT_EQ(rows.back(), "49");
}

TEST_F(OutboxTest, AFailingWriteIsLoggedOnceAndItsRowsGoWithTheNextTry) {
    auto outbox = Outbox::Open(File());
    CaptureLog log;
    {
        // Held past the outbox's busy timeout: the writes fail.
        WriteLockHolder lock(File());
        ASSERT_TRUE(lock.Locked());
        outbox->Append("event", "a", "{}");
        // The false answer does not discard the row: "a" stays waiting and is tried again together
        // with "b".
        EXPECT_FALSE(outbox->WaitStored());
        outbox->Append("event", "b", "{}");
        EXPECT_FALSE(outbox->WaitStored()) << "still failing";
        const auto errors = log.Messages(LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u) << "one line for the failing spell";
        EXPECT_NE(errors[0].find("'" + File().string() + "'"), std::string::npos) << errors[0];
        EXPECT_EQ(errors[0].find('\n'), std::string::npos) << "one line";
    }
    // The lock holder went out of scope with the block above, so this call's own attempt can
    // commit both rows.
    EXPECT_TRUE(outbox->WaitStored()) << "the next try stores them";
    EXPECT_EQ(Query(File(), "SELECT name FROM outbox ORDER BY seq"), (std::vector<std::string>{"a", "b"}));
    // The capture spans the recovery too, so the successful retry must not have added an error
    // line.
    EXPECT_EQ(log.Messages(LogLevel::Error).size(), 1u);
}

// One way to spoil a file: arrange writes it before the outbox opens it, and reason is text the
// single error line must contain.
struct DamagedCase {
    const char* name;
    std::function<void(const fs::path& file)> arrange;
    const char* reason;
};

TEST_F(OutboxTest, ADamagedFileIsKeptAsideWithItsBytesAndAFreshOneServes) {
    const DamagedCase cases[] = {
        {"not a database", [](const fs::path& f) { WriteBytes(f, "this is not sqlite at all, just text\n"); }, "not an SQLite database"},
        {"foreign table shape",
         [](const fs::path& f) {
             // This is a valid SQLite file whose table has the wrong columns, so the outbox has to
             // compare the table's shape and not just whether the file opens.
             sqlite3* db = nullptr;
             sqlite3_open(f.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE outbox (id INTEGER, body TEXT); INSERT INTO outbox VALUES (1, 'x');", nullptr,
                          nullptr, nullptr);
             sqlite3_close(db);
         },
         "table 'outbox' has columns (id, body)"},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per case keeps the files set aside by one case out of the next one's directory
        // listing.
        ScratchFolder own{"outbox-damaged"};
        const fs::path file = own.Path() / "amplitude.sqlite";
        c.arrange(file);
        // The bytes are taken before Open, which moves the file away.
        const std::string before = ReadBytes(file);
        CaptureLog log;
        auto outbox = Outbox::Open(file);
        const auto errors = log.Messages(LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("'" + file.string() + "'"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(c.reason), std::string::npos) << errors[0];
        EXPECT_EQ(errors[0].find('\n'), std::string::npos) << "one line";
        std::vector<fs::path> aside;
        // SQLite's "-wal" and "-shm" companions may carry the same prefix; leaving them out lets
        // the check below demand exactly one database set aside.
        for (auto& entry : fs::directory_iterator(own.Path()))
            if (const std::string name = entry.path().filename().string();
                name.rfind("amplitude.sqlite.damaged-", 0) == 0 && !name.ends_with("-wal") && !name.ends_with("-shm"))
                aside.push_back(entry.path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(ReadBytes(aside[0]), before) << "kept byte for byte";
        ASSERT_TRUE(outbox->IsAvailable());
        EXPECT_EQ(outbox->Append("event", "after", "{}"), AppendResult::Accepted);
        // A count of 1 shows the fresh file began empty: the row in the foreign table was not
        // carried over.
        EXPECT_EQ(outbox->Count(), 1);
    }
}

TEST_F(OutboxTest, AnUnusableFileLeavesTheOutboxUnavailableWithOneLine) {
    struct Case {
        const char* name;
        // Permission bits do not stop root, so the read-only case proves nothing when run as root
        // and is skipped there.
        bool needsNonRoot;
        std::function<fs::path(const fs::path& folder)> arrange;
        const char* reason;
    };
    const Case cases[] = {
        {"parent is a file", false,
         [](const fs::path& f) {
             // A regular file stands where the folder should be, so neither the folder nor the
             // database can be created.
             WriteBytes(f / "plain", "x");
             return f / "plain" / "adjust.sqlite";
         },
         "cannot be used"},
        {"read-only file", true,
         [](const fs::path& f) {
             { auto made = Outbox::Open(f / "adjust.sqlite"); made->Append("event", "kept", "{}"); }
             // The outbox that made the file is closed by its inner block first; its row has to be
             // committed before write permission goes.
             fs::permissions(f / "adjust.sqlite", fs::perms::owner_read);
             return f / "adjust.sqlite";
         },
         "read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && geteuid() == 0) {
            std::cout << "[ note     ] skipping '" << c.name << "': root can write anywhere\n";
            continue;
        }
        ScratchFolder own{"outbox-unusable"};
        const fs::path file = c.arrange(own.Path());
        // Empty when the case leaves no file behind, as with "parent is a file"; the byte
        // comparison at the end is then skipped.
        const std::string before = fs::exists(file) ? ReadBytes(file) : "";
        CaptureLog log;
        auto outbox = Outbox::Open(file);
        EXPECT_FALSE(outbox->IsAvailable());
        EXPECT_EQ(outbox->Append("event", "lost", "{}"), AppendResult::Failed);
        EXPECT_TRUE(outbox->WaitStored()) << "nothing waits: the row was refused";
        EXPECT_EQ(outbox->Count(), -1);
        const auto errors = log.Messages(LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("'" + file.string() + "'"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(c.reason), std::string::npos) << errors[0];
        if (!before.empty()) {
            EXPECT_EQ(ReadBytes(file), before) << "an unusable file is not touched";
        }
    }
}

TEST_F(OutboxTest, TheInspectorReadsWithoutChangingAndNamesABadFile) {
    {
        // The inner block closes the outbox, which commits both rows, before the inspector reads
        // the file.
        auto outbox = Outbox::Open(File());
        outbox->Append("event", "a", R"({"x":1})");
        outbox->Append("revenue", "revenue_amount", R"({"$price":4.99})");
    }
    std::string error;
    auto rows = Outbox::ReadFile(File(), &error);
    ASSERT_TRUE(rows) << error;
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[1].kind, "revenue");
    EXPECT_EQ((*rows)[1].payload, R"({"$price":4.99})");

    WriteBytes(folder.Path() / "junk.sqlite", "garbage");
    EXPECT_FALSE(Outbox::ReadFile(folder.Path() / "junk.sqlite", &error));
    EXPECT_NE(error.find("junk.sqlite"), std::string::npos) << error;
    // Unlike Open, which moves a damaged file aside, ReadFile must leave it in place with the same
    // bytes.
    EXPECT_EQ(ReadBytes(folder.Path() / "junk.sqlite"), "garbage");
}

TEST(PayloadJson, ValuesKeepTheirKinds) {
    engine::ValueDictionary d;
    d.Add("text", "win");
    d.Add("int", 3);
    // 2 to the power 40 is 1099511627776, too large for 32 bits, so a narrowing conversion would
    // show.
    d.Add("long", int64_t{1} << 40);
    // Widened directly to double, 0.1f would print as 0.10000000149011612.
    d.Add("float", 0.1f);
    d.Add("double", 4.99);
    d.Add("flag", true);
    d.Add("none", engine::Value());
    d.Add("nan", std::nan(""));
    // Comparing the whole text also pins the key order, which a sorted JSON object would change.
    EXPECT_EQ(sdk::ToJson(d).dump(),
              R"({"text":"win","int":3,"long":1099511627776,"float":0.1,"double":4.99,"flag":true,"none":null,"nan":null})");
}

}  // namespace
