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
// Journal: WAL with synchronous=NORMAL, each Append its own commit. A row whose Append returned
// is in the write-ahead log and survives the process being killed; a power cut may lose the last
// moments but never corrupts the file. Commits never wait for the disk: the checkpoints that copy
// the log into the file (and fsync it) run on a thread of the outbox's own once the log holds
// about a thousand pages, so the caller's thread pays only for writing the log.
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
    Stored,     ///< a new row, durable once this returns
    Duplicate,  ///< a row with this event id was stored earlier; nothing changed
    Failed,     ///< the outbox is unavailable or the write failed (logged)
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

    /// Stores one row stamped with the current UTC time. `payload` is JSON text. An empty
    /// `eventId` gets a fresh random one. A failed write logs one error naming the file, the
    /// first time and after each recovery.
    AppendResult Append(std::string_view kind, std::string_view name, std::string_view payload,
                        std::string_view eventId = {});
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
    /// Appends that every outbox of this process answered Duplicate so far (the inspector's count
    /// of calls repeated with an id already stored). Thread-safe.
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
