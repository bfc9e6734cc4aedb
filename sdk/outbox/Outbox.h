#pragma once
// A service client's durable outbox: one SQLite file per service in the data folder
// ("amplitude.sqlite", ...), one row per call the client was given, so a developer can see
// exactly what would leave the device. Queried by hand as:
//
//   CREATE TABLE outbox (
//     seq         INTEGER PRIMARY KEY,   -- order of arrival, newest last
//     event_id    TEXT NOT NULL UNIQUE,  -- stable id a later pipeline dedupes by
//     kind        TEXT NOT NULL,         -- event, identify, revenue, session, attribution, ...
//     name        TEXT NOT NULL,         -- event name (empty where a kind has none)
//     time        TEXT NOT NULL,         -- UTC, "2026-12-25T21:49:57.123Z"
//     payload     TEXT NOT NULL,         -- the call's JSON, as the service would receive it
//     state       TEXT NOT NULL,         -- 'stored', then 'uploaded'
//     uploaded_at TEXT);                 -- UTC time of the upload, NULL while stored
//
// Writes: Append only hands the row to the outbox's writer thread (a copy under a lock, no SQLite
// call), which commits whatever has gathered in one transaction, in hand-over order. A row is in
// the file, and survives the process being killed, once a WaitStored() called after its Append
// has returned true; the readers below wait for that themselves, so they see every row handed
// over before them. Closing the outbox commits what is still waiting. The writer runs as a
// background thread (SCHED_BATCH): woken by a hand-over, it does not take the core from the
// thread that handed over.
//
// Journal: WAL with synchronous=NORMAL: a power cut may lose the last moments but never corrupts
// the file. Commits never wait for the disk: the checkpoints that copy the log into the file (and
// fsync it) run on another thread of the outbox's own once the log holds about a thousand pages.
//
// Thread-safe: a client's own threads (upload, attribution) share the outbox with the main thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace sdk {

/// One row as stored.
struct OutboxRow {
    int64_t seq = 0;
    std::string eventId;
    std::string kind;
    std::string name;
    std::string time;
    std::string payload;
    std::string state;  ///< "stored" or "uploaded"
};

enum class AppendResult {
    Accepted,  ///< handed to the writer: in the file once WaitStored() returns true. A row whose
               ///< event id is stored already (or waits already) is dropped by the writer and
               ///< counted in DuplicateAppends().
    Failed,    ///< the outbox is unavailable, or its writer holds MAX_WAITING_ROWS it cannot store
               ///< (logged once); the row is not kept
};

class Outbox {
public:
    static constexpr std::string_view kStored = "stored";
    static constexpr std::string_view kUploaded = "uploaded";

    /// Opens (or creates) the file and its folder. Never fails: an empty path (no data folder)
    /// leaves the outbox unavailable; a damaged file is moved aside as
    /// "<file>.damaged-<UTC time>" and a fresh one is used; a file that is read-only or cannot be
    /// made leaves the outbox unavailable (every Append answers Failed). Each of those logs one
    /// error naming the file.
    static std::unique_ptr<Outbox> Open(const std::filesystem::path& file);
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    /// Rows handed over and not yet stored that the writer keeps while its writes fail; beyond
    /// them Append answers Failed.
    static constexpr size_t MAX_WAITING_ROWS = 100000;

    /// Hands one row, stamped with the current UTC time, to the writer and returns at once.
    /// `payload` is JSON text. An empty `eventId` gets a fresh random one. A failed write logs one
    /// error naming the file, the first time and after each recovery; its rows wait and go with
    /// the writer's next try (at the next Append or WaitStored, else after a second, then after
    /// waits doubling up to 30 s).
    AppendResult Append(std::string_view kind, std::string_view name, std::string_view payload,
                        std::string_view eventId = {});
    /// Blocks until every row handed over before the call is committed (a duplicate counts as
    /// committed); rows the writer has not taken yet are committed on the calling thread. False when a write failed meanwhile and some of them are not in the file yet
    /// (they stay waiting for the next try); true at once when nothing waits, as in an unavailable
    /// outbox, whose Appends all answered Failed.
    bool WaitStored();
    /// Up to `limit` rows still in state "stored", oldest first.
    std::vector<OutboxRow> Stored(size_t limit);
    /// Marks the rows uploaded in one transaction; false (logged) when that failed, and then no
    /// row changed.
    bool MarkUploaded(const std::vector<int64_t>& seqs);
    /// Rows in `state`, or all rows when empty; -1 when unavailable.
    int64_t Count(std::string_view state = {});
    /// Every row, oldest first (tests and tools).
    std::vector<OutboxRow> All();
    /// The newest row of `kind`, if any.
    std::optional<OutboxRow> Last(std::string_view kind);

    bool IsAvailable() const { return m_db != nullptr; }
    /// Rows that every outbox of this process dropped so far because their event id was stored
    /// already (the inspector's count of calls repeated with an id already stored), counted when
    /// the writer commits. Thread-safe.
    static int64_t DuplicateAppends();
    const std::filesystem::path& File() const { return m_file; }

    /// A fresh id: 32 lower-case hex digits, the UTC milliseconds first and then random ones, so
    /// later ids sort later. Thread-safe.
    static std::string NewEventId();
    /// The current UTC time as "YYYY-MM-DDTHH:MM:SS.mmmZ".
    static std::string UtcNowText();

    /// Reads a file without changing it (not even its journal mode): every row oldest first, or
    /// nothing with a one-line reason naming the file in *error. For the inspector.
    static std::optional<std::vector<OutboxRow>> ReadFile(const std::filesystem::path& file, std::string* error);

private:
    explicit Outbox(std::filesystem::path file) : m_file(std::move(file)) {}
    std::string OpenDatabase(bool& damaged);
    void Close();
    void LogWriteFailure(int rc, std::string_view what);
    struct WaitingRow {
        std::string id, kind, name, time, payload;
    };
    void StartWriter();
    void StopWriter();
    void WriterLoop();
    // Commits rows taken from the hand-over with the lock released, then counts them committed and
    // clears them (or marks the outbox failing and keeps them); waiters are woken either way.
    bool CommitTaken(std::unique_lock<std::mutex>& lock, std::vector<WaitingRow>& rows);
    // Commits `batch` in one transaction; the rows that were duplicates go to *duplicates.
    bool CommitBatch(const std::vector<WaitingRow>& batch, int64_t* duplicates);
    void StartCheckpoints();
    void StopCheckpoints();
    void CheckpointLoop();
    static int OnWalCommit(void* self, sqlite3* db, const char* name, int pages);

    static inline std::atomic<int64_t> s_duplicateAppends{0};

    std::filesystem::path m_file;
    std::mutex m_mutex;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    sqlite3_stmt* m_selectStored = nullptr;
    sqlite3_stmt* m_markUploaded = nullptr;
    bool m_writeFailureLogged = false;
    // Every row below this seq is uploaded: the scan for stored rows starts here, which spares
    // each append the upkeep of an index on the state.
    int64_t m_firstStoredAtLeast = 0;

    // The hand-over between the callers and the writer thread. Counts are of rows handed over and
    // of rows committed (in the same order), so a waiter knows when its rows are in.
    std::mutex m_handMutex;
    std::condition_variable m_handWake;    // the writer waits here
    std::condition_variable m_storedWake;  // WaitStored waits here
    std::vector<WaitingRow> m_waiting;     // handed over, not taken by the writer yet
    std::vector<WaitingRow> m_batch;       // the writer's current (or failed, to retry) batch
    std::vector<WaitingRow> m_callerBatch; // a waiter's batch, committed on its own thread
    bool m_committing = false;             // a batch is being committed (by the writer or a waiter)
    uint64_t m_handedOver = 0;
    uint64_t m_committed = 0;
    uint64_t m_failedRounds = 0;
    bool m_failing = false;       // the last commit failed: the writer tries again when asked
    bool m_retryWanted = false;
    bool m_writerStop = false;
    bool m_writerRunning = false;
    bool m_refusedLogged = false;
    std::thread m_writer;

    std::mutex m_checkpointMutex;
    std::condition_variable m_checkpointWake;
    bool m_checkpointWanted = false;
    bool m_checkpointStop = false;
    std::thread m_checkpointer;
};

/// While one lives, the rows the service clients store on this thread take their event ids from
/// the given one ("<eventId>:<kind>"), so a call repeated after a restart with the same id is
/// stored once. The analytics pipeline opens one around each event it hands to an adapter.
/// Scopes nest; the innermost counts.
class OutboxEventIdScope {
public:
    explicit OutboxEventIdScope(std::string_view eventId);
    ~OutboxEventIdScope();
    OutboxEventIdScope(const OutboxEventIdScope&) = delete;
    OutboxEventIdScope& operator=(const OutboxEventIdScope&) = delete;

    /// The id of the innermost scope on this thread; empty when there is none.
    static std::string_view Current();
    /// "<Current()>:<kind>", or empty when no scope is open.
    static std::string RowId(std::string_view kind);

private:
    std::string m_eventId;
    const OutboxEventIdScope* m_outer;
};

/// The folder the shared service clients keep their outboxes in. The app sets it at start-up;
/// until then it is engine::ResolveDataFolder's default. Thread-safe.
void SetOutboxFolder(std::filesystem::path folder);
std::filesystem::path OutboxFolder();
/// "<service>.sqlite" in OutboxFolder(); empty when there is no folder.
std::filesystem::path OutboxFile(std::string_view service);

}  // namespace sdk
