/*
 * Drives the pending-event queue through both ways it saves: one JSON text under a key of an
 * in-memory store, and one row per event in an SQLite file beside a file store. Most tests
 * enqueue, save and dequeue, then load a second queue from the same store or file and compare
 * names, ids and values, which shows what would outlast the process. Appends are written at the
 * next save, while removals are held back until a batch is full or Flush is called, so row counts
 * are checked after the single steps. Other tests feed in older, damaged or doubled data and check
 * that Load keeps what can be read and takes no event twice.
 */
#include "packages/analytics-module/Runtime/Core/TrackEventCacheDataQueue.h"

#include "AnalyticsTestSupport.h"
#include "engine/serial/JsonSerializer.h"
#include "engine/storage/KeyValueStore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

#include <clocale>
#include <fstream>
#include <functional>
#include <filesystem>

namespace {

using analyticstest::Bodies;
using engine::LogLevel;
using TModules::Analytics::ETrackingEndpoint;
using TModules::Analytics::PendingEventTable;
using TModules::Analytics::TrackEventCacheData;
using TModules::Analytics::TrackEventCacheDataQueue;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Holds the whole queue as one text. With a usable table this key has to be absent after a save or
// a load, as the events then live in rows.
constexpr std::string_view kKey = TrackEventCacheDataQueue::EVENTS_TO_TRACK_KEY;

// Lists only the records already read into memory, front first. For a queue longer than one page
// this is the first page, not everything Count() reports.
std::vector<std::string> Names(const TrackEventCacheDataQueue& queue) {
    std::vector<std::string> out;
    for (const auto& r : queue.data()) out.push_back(r->eventName);
    return out;
}

// Gives each test an empty folder of its own. The process id and the test name are both in the
// folder's name, so test processes running side by side do not share files.
struct QueueTest : ::testing::Test {
    std::filesystem::path dir;
    void SetUp() override {
        // Many tests provoke errors on purpose. Console output is switched off for them, and
        // CaptureLog still sees the messages.
        engine::Log::SetConsoleEnabled(false);
        dir = std::filesystem::temp_directory_path() /
              ("trayful-queue-" + std::to_string(getpid()) + "-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that was cut short may have left a folder under the same process id, and old rows
        // in it would spoil the counts.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        engine::Log::SetConsoleEnabled(true);
    }
    std::unique_ptr<engine::KeyValueStore> OpenStore() { return engine::KeyValueStore::OpenFile(dir / "prefs.sqlite"); }
    // Has to match the name the table derives from "prefs.sqlite"; a test below compares it with
    // PendingEventTable::FileBeside.
    std::filesystem::path EventsFile() { return dir / "prefs.analytics-events.sqlite"; }
    // Counts through a second connection, so it sees only what the queue has committed, not what
    // it still holds in memory. The result stays -1 when the table cannot be read, which keeps a
    // failed query from passing as an empty table.
    int64_t RowCount() {
        sqlite3* db = nullptr;
        sqlite3_open(EventsFile().c_str(), &db);
        sqlite3_stmt* st = nullptr;
        int64_t n = -1;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM analytics_pending_events", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(db);
        return n;
    }
};

// An in-memory store has no file to put a table beside, so Save writes the text form, which is
// compared here character by character.
TEST_F(QueueTest, TheTextFormRoundTripsWithItsMembersInOrder) {
    auto store = engine::KeyValueStore::InMemory();
    TrackEventCacheDataQueue queue(store.get());
    // The second value is empty. It has to come back as a key with no value, not vanish and not
    // turn into a text.
    engine::ValueDictionary data{{"n", 5}, {"gone", engine::Value()}};
    engine::ValueDictionary user{{"u", true}};
    queue.Enqueue("E", &data, &user, ETrackingEndpoint::ADJUST, "id-1");
    queue.Enqueue("F", nullptr, nullptr, ETrackingEndpoint::FIREBASE, "id-2");
    ASSERT_TRUE(queue.Save());
    // Every value is saved as text with its kind in a parallel array: 5 becomes "5" with "int32",
    // true becomes "True" with "bool", and the empty value becomes a marker text with "none".
    // Missing dictionaries give empty arrays. Endpoints are saved as numbers, here 3 for ADJUST
    // and 2 for FIREBASE, so renumbering the enum would redirect events that are already saved.
    EXPECT_EQ(store->GetString(kKey),
              R"({"m_data":[{"eventName":"E","m_eventDataKeys":["n","gone"],"m_eventDataValues":["5","__ANALYTICS_MODULE_NULL_VALUE"],)"
              R"("m_userDataKeys":["u"],"m_userDataValues":["True"],"endPoint":3,"m_eventDataTypes":["int32","none"],)"
              R"("m_userDataTypes":["bool"],"eventId":"id-1"},{"eventName":"F","m_eventDataKeys":[],"m_eventDataValues":[],)"
              R"("m_userDataKeys":[],"m_userDataValues":[],"endPoint":2,"m_eventDataTypes":[],"m_userDataTypes":[],"eventId":"id-2"}]})");

    auto loaded = TrackEventCacheDataQueue::Load(store.get());
    ASSERT_EQ(loaded->Count(), 2);
    EXPECT_EQ(loaded->PoolSize(), 0u);
    // Everything needed from this record is read before the next Dequeue, so the test does not
    // lean on the reference outliving that call.
    const TrackEventCacheData& e = loaded->Dequeue();
    engine::ValueDictionary back;
    e.GetEventData(back);
    EXPECT_EQ(back, data) << "kinds come back";
    e.GetUserData(back);
    EXPECT_EQ(back, user);
    EXPECT_EQ(e.endPoint, ETrackingEndpoint::ADJUST);
    EXPECT_EQ(e.eventId, "id-1");
    EXPECT_EQ(loaded->Dequeue().eventName, "F");
}

// The saved text is written straight from the record: it must be the library's text of the
// record, and bytes that are not UTF-8 must be saved (replaced), not stop the save.
TEST_F(QueueTest, TheSavedTextIsTheRecordsJsonForAnyText) {
    // Covers what JSON has to escape (quotes, backslash, line feed, a control character), valid
    // multi-byte text, and a text that ends after the first byte of a two-byte UTF-8 sequence.
    const std::vector<std::string> texts = {"", "plain", "quote \" and \\", "line\nfeed\x01", "ünïcode ✓", "cut \xc3"};
    for (const std::string& text : texts) {
        // The text under test serves as key, value, user value, event name and id at once, so each
        // place that writes text is covered. An empty one is replaced where it would be a key or a
        // name.
        engine::ValueDictionary data{{text.empty() ? "k" : text, text}, {"price", 1.25}};
        engine::ValueDictionary user{{"u", text}};
        TrackEventCacheData record;
        record.Fill(text.empty() ? "E" : text, &data, &user, ETrackingEndpoint::FIREBASE, text);
        std::string written;
        record.AppendJson(written);
        EXPECT_EQ(written, engine::Json::Dump(record.ToJson())) << text;
    }

    // The same broken text now goes through a file store's table, and after that through the text
    // form, because the two save by different routes.
    auto store = OpenStore();
    {
        auto queue = TrackEventCacheDataQueue::Load(store.get());
        engine::ValueDictionary data{{"name", "cut \xc3"}};
        queue->Enqueue("E", &data, nullptr, ETrackingEndpoint::AMPLITUDE, "id-1");
        ASSERT_TRUE(queue->Save());
    }
    auto queue = TrackEventCacheDataQueue::Load(store.get());
    ASSERT_EQ(queue->Count(), 1);
    engine::ValueDictionary back;
    queue->Dequeue().GetEventData(back);
    // The lone byte C3 comes back as EF BF BD, the UTF-8 form of the replacement character. The
    // event itself survives.
    EXPECT_EQ(back, (engine::ValueDictionary{{"name", "cut \xEF\xBF\xBD"}}));

    auto memory = engine::KeyValueStore::InMemory();
    TrackEventCacheDataQueue text(memory.get());
    engine::ValueDictionary data{{"name", "cut \xc3"}};
    text.Enqueue("E", &data, nullptr, ETrackingEndpoint::AMPLITUDE, "id-1");
    EXPECT_TRUE(text.Save());
    EXPECT_NE(memory->GetString(kKey).find("cut \xEF\xBF\xBD"), std::string::npos);
}

TEST_F(QueueTest, OlderTextWithoutKindsOrIdsAndUnderTheOlderNamesIsRead) {
    auto store = engine::KeyValueStore::InMemory();
    // The first record uses member names without the "m_" prefix, the second has the prefix but no
    // user data. Neither has kinds or an id, and both have to load from the same array.
    store->SetString(kKey, R"({"m_data":[)"
                           R"({"eventName":"OLD","eventDataKeys":["n","x"],"eventDataValues":["5","__ANALYTICS_MODULE_NULL_VALUE"],)"
                           R"("userDataKeys":["u"],"userDataValues":["v"],"endPoint":0},)"
                           R"({"eventName":"NEW","m_eventDataKeys":["p"],"m_eventDataValues":["1.5"],"endPoint":2}]})");
    auto queue = TrackEventCacheDataQueue::Load(store.get());
    ASSERT_EQ(Names(*queue), (std::vector<std::string>{"OLD", "NEW"}));
    const TrackEventCacheData& old = queue->Dequeue();
    engine::ValueDictionary data;
    old.GetEventData(data);
    // Without a saved kind, "5" stays the text "5" and is not guessed to be a number. The marker
    // text is still recognised by itself and becomes an empty value.
    EXPECT_EQ(data, (engine::ValueDictionary{{"n", "5"}, {"x", engine::Value()}})) << "text as saved, absent as none";
    old.GetUserData(data);
    EXPECT_EQ(data, (engine::ValueDictionary{{"u", "v"}}));
    EXPECT_FALSE(old.eventId.empty()) << "an id is given at load";
    EXPECT_EQ(TrackEventCacheData::DoubleArrayToDictionary({"a"}, {"__ANALYTICS_MODULE_NULL_VALUE"}),
              (engine::ValueDictionary{{"a", engine::Value()}}));
}

TEST_F(QueueTest, NumbersAreWrittenAndReadTheSameWhateverTheLocale) {
    // A locale with a decimal comma, when the machine has one.
    const char* set = std::setlocale(LC_ALL, "de_DE.UTF-8");
    // Picks values that a locale or a narrow type would spoil: 1234.5 could be written as
    // "1234,5", 0.25f has to stay a float, and 1 << 40 is 1099511627776, which does not fit in 32
    // bits.
    engine::ValueDictionary data{{"price", 1234.5}, {"small", 0.25f}, {"big", int64_t{1} << 40}};
    TrackEventCacheData record;
    record.Fill("P", &data, nullptr, ETrackingEndpoint::AMPLITUDE, "id");
    EXPECT_THAT(record.m_eventDataValues, ElementsAre("1234.5", "0.25", "1099511627776"));
    TrackEventCacheData back;
    std::string error;
    // Reads back while the locale is still set, since parsing "1234.5" under a decimal comma could
    // stop at the point and give 1234.
    ASSERT_TRUE(back.FromJson(nlohmann::ordered_json::parse(record.ToJson().dump()), &error)) << error;
    engine::ValueDictionary out;
    back.GetEventData(out);
    EXPECT_EQ(out, data);
    // The locale belongs to the whole process, so it is put back to the one a C++ program starts
    // with. A null result means the machine lacks the locale and nothing was changed.
    if (set) std::setlocale(LC_ALL, "C");
}

// One saved text, and whether Load should treat it as damage or merely as a queue with nothing in
// it.
struct DamagedCase {
    const char* text;
    bool corrupted;
};

TEST_F(QueueTest, DamagedTextGivesAnEmptyQueueAndIsKeptAsideNeverOverwritten) {
    // Empty text, an object without m_data and a null m_data all mean "no events" and raise no
    // error. Text that does not parse, a top level that is not an object, and an m_data that is
    // not an array count as damage.
    const DamagedCase cases[] = {
        {"", false}, {"{}", false}, {R"({"m_data":null})", false}, {"not json", true}, {"[1,2]", true},
        {R"({"m_data":5})", true}, {"null", true},
    };
    // One store serves all the cases, so the texts kept aside pile up and show that a later one
    // does not replace an earlier one.
    auto store = engine::KeyValueStore::InMemory();
    int corrupted = 0;
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.text);
        engine::CaptureLog cap;
        store->SetString(kKey, c.text);
        auto queue = TrackEventCacheDataQueue::Load(store.get());
        EXPECT_EQ(queue->Count(), 0);
        if (c.corrupted) {
            ++corrupted;
            EXPECT_THAT(Bodies(cap, LogLevel::Error), ElementsAre("Saved data is corrupted, creating new Queue"));
            // The first damaged text goes under the plain key and later ones get a number from 2
            // on: "not json" has no suffix, "[1,2]" gets "_2", the m_data of 5 gets "_3" and
            // "null" gets "_4".
            const std::string aside = corrupted == 1 ? std::string(TrackEventCacheDataQueue::CORRUPTED_KEY)
                                                     : std::string(TrackEventCacheDataQueue::CORRUPTED_KEY) + "_" +
                                                           std::to_string(corrupted);
            EXPECT_EQ(store->GetString(aside), c.text);
            // The damaged text is moved, not copied; left in place, it would be reported and set
            // aside again at every load.
            EXPECT_FALSE(store->HasKey(kKey));
        } else {
            EXPECT_THAT(cap.Messages(LogLevel::Error), IsEmpty());
        }
    }
    EXPECT_EQ(store->GetString(TrackEventCacheDataQueue::CORRUPTED_KEY), "not json") << "the first is still there";
}

TEST_F(QueueTest, RecordsThatDoNotReadAreDroppedOneErrorEachAndTheOthersKept) {
    auto store = engine::KeyValueStore::InMemory();
    // Mixes good and bad records: A has only a name, B has two keys for one value, C has a value
    // without a key, 7 is no object, and D has one key but two kinds.
    store->SetString(kKey, R"({"m_data":[{"eventName":"A"},)"
                           R"({"eventName":"B","m_eventDataKeys":["x","y"],"m_eventDataValues":["1"]},)"
                           R"({"eventName":"C","m_userDataKeys":[],"m_userDataValues":["1"]},)"
                           R"(7,{"eventName":"D","m_eventDataKeys":["k"],"m_eventDataValues":["2"],)"
                           R"("m_eventDataTypes":["int32","bool"],"endPoint":3}]})");
    engine::CaptureLog cap;
    auto queue = TrackEventCacheDataQueue::Load(store.get());
    EXPECT_EQ(Names(*queue), (std::vector<std::string>{"A", "D"}));
    // The number in each message is the record's place in the saved array, counted from 0 and
    // including dropped ones: A is 0, so B, C and the bare 7 are 1, 2 and 3.
    EXPECT_THAT(Bodies(cap, LogLevel::Error),
                ElementsAre("Pending event 1 dropped: event 'B' has 2 event-data keys but 1 values",
                            "Pending event 2 dropped: event 'C' has 0 user-data keys but 1 values",
                            "Pending event 3 dropped: the record is not an object"));
    engine::ValueDictionary data;
    queue->data()[1]->GetEventData(data);
    // D's two kinds cannot be matched to its one key, so the kinds are ignored and "2" stays text.
    // Losing a kind is milder than losing the event.
    EXPECT_EQ(data, (engine::ValueDictionary{{"k", "2"}})) << "kinds that do not fit are left out";
}

TEST_F(QueueTest, OnAFileStoreEachEventIsOneRowAddedAndRemovedInPlace) {
    {
        auto store = OpenStore();
        auto queue = TrackEventCacheDataQueue::Load(store.get());
        // Guards the rest of the test: without the table the queue would fall back to the text
        // form and the row counts would mean nothing.
        ASSERT_TRUE(queue->HasTable());
        for (const char* name : {"A", "B", "C"}) {
            queue->Enqueue(name, nullptr, nullptr, ETrackingEndpoint::AMPLITUDE, std::string("id-") + name);
            ASSERT_TRUE(queue->Save());
        }
        EXPECT_FALSE(store->HasKey(kKey)) << "no whole-queue text";
        EXPECT_EQ(RowCount(), 3);
        EXPECT_EQ(queue->Dequeue().eventName, "A");
        ASSERT_TRUE(queue->Save());
        EXPECT_EQ(RowCount(), 3) << "a removal waits for a later write";
        queue->Enqueue("D", nullptr, nullptr, ETrackingEndpoint::AMPLITUDE, "id-D");
        ASSERT_TRUE(queue->Save());
        EXPECT_EQ(RowCount(), 4) << "an append is written alone";
        EXPECT_EQ(queue->Dequeue().eventName, "B");
        EXPECT_EQ(queue->WaitingRemovals(), 2u);
        ASSERT_TRUE(queue->Flush());
        EXPECT_EQ(queue->WaitingRemovals(), 0u);
        // Four rows less the two waiting removals, A and B, leaves C and D.
        EXPECT_EQ(RowCount(), 2);
        EXPECT_EQ(queue->Dequeue().eventName, "C");
        ASSERT_TRUE(queue->Save());
        // Closed without the store saving anything: like a kill. C's removal was still waiting.
    }
    // Ending the block destroys the queue before its store, and neither may write C's waiting
    // removal on the way out, or C would be missing below.
    auto store = OpenStore();
    auto queue = TrackEventCacheDataQueue::Load(store.get());
    EXPECT_EQ(Names(*queue), (std::vector<std::string>{"C", "D"})) << "an event whose removal was lost is handed on again";
    EXPECT_EQ(queue->data()[0]->eventId, "id-C") << "under its own id, which the clients store once";
}

TEST_F(QueueTest, RemovalsAloneAreWrittenTogetherOnceEnoughHaveGathered) {
    // Room for two full batches and three removals left over. With a batch of 10 this would be 23
    // events: 23 rows until the 9th removal, 13 after the 10th, 3 after the 20th, and still 3 at
    // the end.
    const int total = static_cast<int>(TrackEventCacheDataQueue::REMOVALS_HELD) * 2 + 3;
    auto store = OpenStore();
    auto queue = TrackEventCacheDataQueue::Load(store.get());
    for (int i = 0; i < total; ++i)
        queue->Enqueue("E" + std::to_string(i), nullptr, nullptr, ETrackingEndpoint::AMPLITUDE, "id" + std::to_string(i));
    // One save stores all the appends together, so each later change in the row count comes from
    // removals.
    ASSERT_TRUE(queue->Save());
    std::vector<int64_t> rows;
    for (int i = 0; i < total; ++i) {
        queue->Dequeue();
        ASSERT_TRUE(queue->Save());
        rows.push_back(RowCount());
    }
    const int64_t held = static_cast<int64_t>(TrackEventCacheDataQueue::REMOVALS_HELD);
    // Index held - 2 is the state after held - 1 removals, one short of a batch; the next index is
    // the removal that fills it.
    EXPECT_EQ(rows[held - 2], total) << "fewer than the batch: nothing written";
    EXPECT_EQ(rows[held - 1], total - held) << "a full batch goes at once";
    EXPECT_EQ(rows[2 * held - 1], total - 2 * held);
    EXPECT_EQ(rows.back(), total - 2 * held);
    // The last three do not fill a batch, so only an explicit Flush takes them out of the table.
    ASSERT_TRUE(queue->Flush());
    EXPECT_EQ(RowCount(), 0);
}

TEST_F(QueueTest, RemovalsWaitUntilTheEventsAreStoredWhereTheyWentAndAppendsNeverWait) {
    auto store = OpenStore();
    auto queue = TrackEventCacheDataQueue::Load(store.get());
    bool stored = false;
    std::vector<int64_t> rowsWhenAsked;
    // The queue asks this before it deletes rows, and false means the events are not yet stored
    // where they were handed on. Recording the row count at that moment shows that the question
    // comes before the deletion, not after it.
    queue->SetBeforeRemovals([&] {
        rowsWhenAsked.push_back(RowCount());
        return stored;
    });
    for (const char* name : {"A", "B", "C"}) {
        queue->Enqueue(name, nullptr, nullptr, ETrackingEndpoint::AMPLITUDE, std::string("id-") + name);
        ASSERT_TRUE(queue->Save());
    }
    EXPECT_THAT(rowsWhenAsked, IsEmpty()) << "an append does not wait for anyone";
    queue->Dequeue();
    queue->Dequeue();
    ASSERT_TRUE(queue->Save());
    EXPECT_THAT(rowsWhenAsked, IsEmpty()) << "removals that wait anyway ask nobody";

    // The clients have not stored A and B yet: their rows stay, and the write goes on without them.
    queue->Enqueue("D", nullptr, nullptr, ETrackingEndpoint::AMPLITUDE, "id-D");
    // Flush still reports success: D was written, and keeping A and B loses nothing, as at worst
    // they are handed on again under the same ids.
    EXPECT_TRUE(queue->Flush());
    // Three rows at the time of asking, so the question came before D was committed as well.
    EXPECT_THAT(rowsWhenAsked, ElementsAre(3));
    EXPECT_EQ(RowCount(), 4) << "D saved, A and B kept";
    EXPECT_EQ(queue->WaitingRemovals(), 2u);

    stored = true;
    EXPECT_TRUE(queue->Flush());
    EXPECT_THAT(rowsWhenAsked, ElementsAre(3, 4)) << "asked before the rows went";
    EXPECT_EQ(RowCount(), 2);
    EXPECT_EQ(queue->WaitingRemovals(), 0u);
}

TEST_F(QueueTest, ALongQueueIsReadAPageAtATimeAndKeepsItsOrderWithNewEventsBehind) {
    // Three full pages and a short one, so reading on is tested at page borders and on a last page
    // that is not full.
    const int total = static_cast<int>(TrackEventCacheDataQueue::PAGE_SIZE) * 3 + 5;
    {
        auto store = OpenStore();
        auto queue = TrackEventCacheDataQueue::Load(store.get());
        for (int i = 0; i < total; ++i) {
            queue->Enqueue("E" + std::to_string(i), nullptr, nullptr, ETrackingEndpoint::AMPLITUDE, "id" + std::to_string(i));
            ASSERT_TRUE(queue->Save());
        }
    }
    auto store = OpenStore();
    auto queue = TrackEventCacheDataQueue::Load(store.get());
    // Count() covers every stored event, while data() holds just those read so far. Code that
    // needs the length must not take it from data().
    EXPECT_EQ(queue->Count(), total);
    EXPECT_EQ(queue->data().size(), TrackEventCacheDataQueue::PAGE_SIZE) << "only the first page is read";
    std::vector<std::string> order;
    int added = 0;
    while (queue->Count() > 0) {
        order.push_back(queue->Dequeue().eventName);
        // Adds an event after every tenth removal, up to 20, while older rows may still be unread:
        // N0 comes after E9 has left, N1 after the twentieth removal. Such an event must wait
        // behind the unread pages, not join the page in memory.
        if (order.size() % 10 == 0 && added < 20) {
            queue->Enqueue("N" + std::to_string(added), nullptr, nullptr, ETrackingEndpoint::AMPLITUDE, "n" + std::to_string(added));
            ++added;
        }
        // Saving at every step lets removal batches go out while pages are still being read, so
        // the two have to work together without skipping or repeating a row.
        ASSERT_TRUE(queue->Save());
    }
    std::vector<std::string> expected;
    for (int i = 0; i < total; ++i) expected.push_back("E" + std::to_string(i));
    for (int i = 0; i < added; ++i) expected.push_back("N" + std::to_string(i));
    EXPECT_EQ(order, expected);
    ASSERT_TRUE(queue->Flush());
    EXPECT_EQ(RowCount(), 0);
}

TEST_F(QueueTest, TextFromAnEarlierReleaseMovesIntoTheTableOnce) {
    {
        auto store = OpenStore();
        // Puts the text into the store directly, as a release without the table would have left
        // it.
        store->SetString(kKey, R"({"m_data":[{"eventName":"OLD1"},{"eventName":"OLD2"}]})");
        ASSERT_TRUE(store->Save());
    }
    {
        auto store = OpenStore();
        auto queue = TrackEventCacheDataQueue::Load(store.get());
        EXPECT_EQ(Names(*queue), (std::vector<std::string>{"OLD1", "OLD2"}));
        // Load does the whole move by itself: the rows are in the table and the text is gone
        // without a call to Save on the queue.
        EXPECT_FALSE(store->HasKey(kKey));
        EXPECT_EQ(RowCount(), 2);
    }
    auto store = OpenStore();
    // Looked at before the second Load, so the deletion must have reached the file during the
    // first run.
    EXPECT_FALSE(store->HasKey(kKey)) << "gone from the file too";
    auto queue = TrackEventCacheDataQueue::Load(store.get());
    EXPECT_EQ(Names(*queue), (std::vector<std::string>{"OLD1", "OLD2"})) << "read once, not twice";
}

TEST_F(QueueTest, APendingEventFileThatCannotBeUsedKeepsEventsInMemoryWithOneErrorAndIsLeftAlone) {
    EXPECT_EQ(PendingEventTable::FileBeside(dir / "prefs.sqlite"), EventsFile());
    // A way to spoil the event file: a label for failure messages, and the function that writes
    // the file into the emptied folder.
    struct Damage {
        const char* name;
        std::function<void()> make;
    };
    // The first file fails as a database; the second opens well but its table lacks the columns
    // the queue needs, which shows only when the table itself is used.
    const Damage cases[] = {
        {"not a database", [&] { std::ofstream(EventsFile()) << "these bytes are no database"; }},
        {"a table of that name with another shape",
         [&] {
             sqlite3* db = nullptr;
             sqlite3_open(EventsFile().c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE analytics_pending_events (something)", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        c.make();
        // Compared again at the end: the queue must not repair, extend or replace a file it cannot
        // use.
        const auto before = std::filesystem::file_size(EventsFile());
        auto store = OpenStore();
        // The event file is separate from the store's own, so damage to it must not cost the store
        // its other values.
        store->SetString("other", "kept");
        engine::CaptureLog cap;
        auto queue = TrackEventCacheDataQueue::Load(store.get());
        EXPECT_FALSE(queue->HasTable());
        const auto errors = Bodies(cap, LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_THAT(errors[0], ::testing::StartsWith("Pending events are kept in memory only: "));
        EXPECT_THAT(errors[0], ::testing::HasSubstr("prefs.analytics-events.sqlite"));
        queue->Enqueue("A", nullptr, nullptr, ETrackingEndpoint::AMPLITUDE, "id");
        // The store itself can still write, so the text form takes over and Save may truthfully
        // report success.
        EXPECT_TRUE(queue->Save()) << "kept as text in the store instead";
        EXPECT_EQ(queue->Count(), 1);
        EXPECT_EQ(store->GetString("other"), "kept");
        EXPECT_EQ(std::filesystem::file_size(EventsFile()), before);
    }
}

TEST_F(QueueTest, AStoreThatCannotWriteItsFileStillQueuesEventsForTheRun) {
    // A path below a regular file cannot be created, so opening the store there fails even for a
    // user with every permission.
    std::ofstream(dir / "blocker") << "a file where the store's folder would be";
    engine::CaptureLog cap;
    auto store = engine::KeyValueStore::OpenFile(dir / "blocker" / "prefs.sqlite");
    ASSERT_FALSE(store->IsPersistent());
    // The store has already logged its own failure. Taking the count here separates that from
    // anything Load might add.
    const size_t storeErrors = cap.Messages(LogLevel::Error).size();
    auto queue = TrackEventCacheDataQueue::Load(store.get());
    EXPECT_FALSE(queue->HasTable());
    EXPECT_EQ(cap.Messages(LogLevel::Error).size(), storeErrors) << "the store said it once; the queue adds nothing";
    queue->Enqueue("A", nullptr, nullptr, ETrackingEndpoint::AMPLITUDE, "id-a");
    queue->Enqueue("B", nullptr, nullptr, ETrackingEndpoint::AMPLITUDE, "id-b");
    EXPECT_FALSE(queue->Save()) << "not durable, and it says so";
    // A failed save leaves the queue in memory intact, so events can still be handed on in order
    // during this run.
    EXPECT_EQ(queue->Dequeue().eventName, "A");
    EXPECT_EQ(queue->Count(), 1);
}

TEST_F(QueueTest, OlderTextWhoseDeletionWasLostIsNotMovedTwice) {
    const std::string text = R"({"m_data":[{"eventName":"OLD1"},{"eventName":"OLD2"}]})";
    auto store = OpenStore();
    store->SetString(kKey, text);
    ASSERT_TRUE(store->Save());
    auto first = TrackEventCacheDataQueue::Load(store.get());
    ASSERT_EQ(first->Count(), 2);
    // Copied out because the queue that owns the record is destroyed next.
    const std::string id = first->data()[0]->eventId;
    first.reset();
    // As if the process was killed after the rows were written and before the text was deleted.
    store->SetString(kKey, text);
    ASSERT_TRUE(store->Save());
    auto second = TrackEventCacheDataQueue::Load(store.get());
    // Ids for old records without one are derived from the saved text, so a repeated move gives
    // the same ids and finds its rows already there. Random ids would make four events out of two.
    EXPECT_EQ(Names(*second), (std::vector<std::string>{"OLD1", "OLD2"}));
    EXPECT_EQ(second->data()[0]->eventId, id) << "the same id from the same text";
    EXPECT_EQ(RowCount(), 2);
}

TEST_F(QueueTest, TextWrittenBesideTheRowsIsNotReadTwice) {
    {
        auto store = OpenStore();
        auto queue = TrackEventCacheDataQueue::Load(store.get());
        queue->Enqueue("ROW", nullptr, nullptr, ETrackingEndpoint::AMPLITUDE, "same");
        ASSERT_TRUE(queue->Save());
        // A run that could not use the table saved its whole queue as text, the row's event too.
        store->SetString(kKey, R"({"m_data":[{"eventName":"ROW","eventId":"same"},{"eventName":"TEXT","eventId":"other"}]})");
        ASSERT_TRUE(store->Save());
    }
    auto store = OpenStore();
    auto queue = TrackEventCacheDataQueue::Load(store.get());
    // The stored row keeps its place at the front and the event known only from the text goes
    // behind it.
    EXPECT_EQ(Names(*queue), (std::vector<std::string>{"ROW", "TEXT"}));
}

}  // namespace
