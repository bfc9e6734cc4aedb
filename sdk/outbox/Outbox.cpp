/*
 * Keeps service calls in an SQLite file without making the caller wait for the disk. Append queues
 * a row under m_handMutex; the writer thread, or a caller blocked in WaitStored, takes the queued
 * rows and commits them as one batch under m_mutex, which guards the connection. m_committing lets
 * one batch through at a time, so rows reach the table in hand-over order. Readers first wait for
 * the queue, then take m_mutex; the two locks are not held together. In WAL mode a further thread
 * with its own connection moves the log into the file.
 */
#include "sdk/outbox/Outbox.h"

#include "engine/log/Log.h"
#include "engine/storage/DataFolder.h"
#include "engine/storage/SqliteFile.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <system_error>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace sdk {

namespace fs = std::filesystem;

namespace {

// Written to the file's user_version. A file holding 0 (not yet set) or 1 is accepted; other
// versions are refused when opening.
constexpr int kSchemaVersion = 1;
// Log pages after which the checkpoint thread copies the log into the file (SQLite's own default).
constexpr int kCheckpointPages = 1000;
// Waits of the writer between tries of a write that keeps failing, unless asked sooner.
constexpr double kFirstRetrySeconds = 1.0;
// With these limits the waits run 1, 2, 4, 8, 16, 30 and then stay at 30 seconds until a write
// succeeds.
constexpr double kLastRetrySeconds = 30.0;
// The UNIQUE event_id is what turns a repeated append into a no-op. seq is SQLite's row id, handed
// out in insertion order, so sorting by it gives the order of the calls.
constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS outbox ("
    "seq INTEGER PRIMARY KEY, event_id TEXT NOT NULL UNIQUE, kind TEXT NOT NULL, name TEXT NOT NULL, "
    "time TEXT NOT NULL, payload TEXT NOT NULL, "
    "state TEXT NOT NULL DEFAULT 'stored' CHECK (state IN ('stored', 'uploaded')), uploaded_at TEXT);";
// Compared with the file's columns by position, so names and order must match kCreate.
constexpr std::array<const char*, 8> kColumns = {"seq", "event_id", "kind", "name", "time", "payload", "state", "uploaded_at"};
// ReadRow picks the values by index: a change to this column order must be made there too.
constexpr const char* kSelect = "SELECT seq, event_id, kind, name, time, payload, state FROM outbox";

std::string ColumnText(sqlite3_stmt* stmt, int column) {
    const unsigned char* text = sqlite3_column_text(stmt, column);
    // SQL NULL gives a null pointer, from which a std::string must not be built; it is read as
    // empty text.
    return text ? reinterpret_cast<const char*>(text) : "";
}

OutboxRow ReadRow(sqlite3_stmt* stmt) {
    return {sqlite3_column_int64(stmt, 0), ColumnText(stmt, 1), ColumnText(stmt, 2), ColumnText(stmt, 3),
            ColumnText(stmt, 4), ColumnText(stmt, 5), ColumnText(stmt, 6)};
}

// Empty when the table is missing or has exactly our columns; else the reason.
std::string CheckColumns(sqlite3* db, int& rcOut) {
    sqlite3_stmt* info = nullptr;
    rcOut = sqlite3_prepare_v2(db, "PRAGMA table_info(outbox)", -1, &info, nullptr);
    if (rcOut != SQLITE_OK) return engine::DescribeSqliteFailure(db, rcOut);
    std::vector<std::string> columns;
    int rc;
    while ((rc = sqlite3_step(info)) == SQLITE_ROW) columns.push_back(ColumnText(info, 1));
    sqlite3_finalize(info);
    // SQLITE_DONE is the normal end of the rows; another code means the list of columns is
    // incomplete and must not be judged.
    rcOut = rc == SQLITE_DONE ? SQLITE_OK : rc;
    if (rcOut != SQLITE_OK) return engine::DescribeSqliteFailure(db, rcOut);
    // table_info yields no rows for a table that does not exist, which is the case of a new file;
    // kCreate makes the table later.
    if (columns.empty()) return {};
    bool same = columns.size() == kColumns.size();
    for (size_t i = 0; same && i < columns.size(); ++i) same = columns[i] == kColumns[i];
    if (same) return {};
    std::string found;
    for (auto& c : columns) found += (found.empty() ? "" : ", ") + c;
    return "table 'outbox' has columns (" + found + "), not the outbox's own";
}

// Guards g_folder, which may be set and read from different threads.
std::mutex g_folderMutex;
fs::path g_folder;

}  // namespace

namespace {
// The innermost scope of this thread. Scopes form a chain through m_outer, and a scope on one
// thread has no effect on rows appended from another.
thread_local const OutboxEventIdScope* t_eventIdScope = nullptr;
}

OutboxEventIdScope::OutboxEventIdScope(std::string_view eventId) : m_eventId(eventId), m_outer(t_eventIdScope) {
    t_eventIdScope = this;
}

// Restores the enclosing scope, which is right only if scopes end in reverse order on the thread
// that made them, as local variables do.
OutboxEventIdScope::~OutboxEventIdScope() { t_eventIdScope = m_outer; }

std::string_view OutboxEventIdScope::Current() { return t_eventIdScope ? std::string_view(t_eventIdScope->m_eventId) : std::string_view(); }

// Gives one id per scope and kind: under "abc", kind "event" becomes "abc:event". Repeating the
// call under the same id therefore stores no second row, while different kinds stay apart. The
// empty result outside a scope tells Append to make a fresh id.
std::string OutboxEventIdScope::RowId(std::string_view kind) {
    const std::string_view current = Current();
    if (current.empty()) return {};
    std::string id(current);
    id += ':';
    id += kind;
    return id;
}

// Returns an object in every case, so callers need no null check. When the file cannot be used the
// object has no connection: appends report Failed and reads come back empty. A damaged file is
// moved aside and a fresh one is tried once.
std::unique_ptr<Outbox> Outbox::Open(const fs::path& file) {
    std::unique_ptr<Outbox> outbox(new Outbox(file));
    if (file.empty()) {
        engine::Log::Error("outbox: there is no data folder to keep it in; this service's calls are not stored in this run");
        return outbox;
    }
    // A folder error is only remembered here. Whether the database opens decides the outcome, and
    // the error is added to that message if it does not.
    std::error_code folderError;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), folderError);

    bool damaged = false;
    std::string reason = outbox->OpenDatabase(damaged);
    if (reason.empty()) return outbox;
    const std::string named = "outbox " + engine::QuotedPath(file);
    // A file that is merely unusable, for example read-only, is left where it is; only damage
    // justifies replacing it.
    if (!damaged) {
        if (folderError) reason += "; folder cannot be made: " + folderError.message();
        engine::Log::Error(named + " cannot be used (" + reason + "); this service's calls are not stored in this run");
        return outbox;
    }
    std::string moveError;
    std::optional<fs::path> aside = engine::MoveDamagedFileAside(file, &moveError);
    if (!aside) {
        engine::Log::Error(named + " is damaged (" + reason + ") and could not be moved aside (" + moveError +
                           "); this service's calls are not stored in this run");
        return outbox;
    }
    bool freshDamaged = false;
    std::string freshReason = outbox->OpenDatabase(freshDamaged);
    if (!freshReason.empty()) {
        engine::Log::Error(named + " is damaged (" + reason + "); kept it as " + engine::QuotedPath(*aside) +
                           ", but a fresh outbox could not be made (" + freshReason + ")");
        return outbox;
    }
    engine::Log::Error(named + " is damaged (" + reason + "); kept it as " + engine::QuotedPath(*aside) +
                       " and started a fresh one");
    return outbox;
}

// Returns an empty string on success, otherwise the reason with the connection closed again, so
// Open can call it a second time on the same object. The checks run before anything is written, so
// an unsuitable file is not given our table or version.
std::string Outbox::OpenDatabase(bool& damaged) {
    damaged = false;
    std::error_code ec;
    // Looks at the link itself, so a dangling symlink counts as existing. A failure on a file that
    // was not there before is not put down to damaged content.
    const bool existed = fs::symlink_status(m_file, ec).type() != fs::file_type::not_found;
    if (existed && !engine::HasSqliteHeader(m_file)) {
        damaged = true;
        return "not an SQLite database";
    }
    int rc = sqlite3_open_v2(m_file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // The message is made before Close, because it is read from the connection that Close gives
    // up. An earlier verdict of damage is kept.
    auto fail = [&](int code, std::string text = {}) {
        if (text.empty()) text = engine::DescribeSqliteFailure(m_db, code);
        damaged = damaged || (existed && engine::IsSqliteContentFailure(code));
        Close();
        return text;
    };
    if (rc != SQLITE_OK) return fail(rc);
    sqlite3_extended_result_codes(m_db, 1);
    // Waits up to 2000 ms for another connection's lock before reporting busy.
    sqlite3_busy_timeout(m_db, 2000);
    if (sqlite3_db_readonly(m_db, "main") == 1) return fail(SQLITE_READONLY, "the file is read-only");

    std::string check;
    // The argument 1 ends the check at the first problem; an intact database answers with the
    // single text "ok".
    if (int prc = engine::SqliteQueryText(m_db, "PRAGMA quick_check(1)", &check); prc != SQLITE_OK) return fail(prc);
    if (check != "ok") {
        damaged = true;
        return fail(SQLITE_CORRUPT, "integrity check failed: " + check);
    }
    std::string version;
    if (int prc = engine::SqliteQueryText(m_db, "PRAGMA user_version", &version); prc != SQLITE_OK) return fail(prc);
    if (version != "0" && version != std::to_string(kSchemaVersion))
        return fail(SQLITE_ERROR, "written by a newer build (schema version " + version + ")");
    int crc = SQLITE_OK;
    if (std::string shape = CheckColumns(m_db, crc); !shape.empty()) {
        // Code OK with a reason means the columns were read and are foreign, which counts as
        // damage. If reading them failed, the code decides.
        damaged = damaged || crc == SQLITE_OK || engine::IsSqliteContentFailure(crc);
        return fail(crc == SQLITE_OK ? SQLITE_CORRUPT : crc, shape);
    }

    std::string mode;
    if (int prc = engine::SqliteQueryText(m_db, "PRAGMA journal_mode=WAL", &mode); prc != SQLITE_OK) return fail(prc);
    // SQLite answers with the mode it really uses, which may not be WAL. In WAL mode NORMAL keeps
    // the file consistent but a power cut can lose the latest commits; with another journal FULL
    // is chosen instead.
    const char* sync = mode == "wal" ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL";
    if (int prc = engine::SqliteQueryText(m_db, sync, nullptr); prc != SQLITE_OK) return fail(prc);
    if (mode == "wal") {
        if (int prc = engine::SqliteQueryText(m_db, "PRAGMA wal_autocheckpoint=0", nullptr); prc != SQLITE_OK) return fail(prc);
        sqlite3_wal_hook(m_db, &Outbox::OnWalCommit, this);
    }
    if (int prc = sqlite3_exec(m_db, kCreate, nullptr, nullptr, nullptr); prc != SQLITE_OK) return fail(prc);
    const std::string setVersion = "PRAGMA user_version=" + std::to_string(kSchemaVersion);
    if (int prc = sqlite3_exec(m_db, setVersion.c_str(), nullptr, nullptr, nullptr); prc != SQLITE_OK) return fail(prc);

    struct Prepared {
        sqlite3_stmt** stmt;
        const char* sql;
    };
    // ?1 is the limit and ?2 the lowest seq to look at, which spares Stored a walk over the
    // uploaded rows at the front.
    const std::string selectStored = std::string(kSelect) + " WHERE seq >= ?2 AND state = 'stored' ORDER BY seq LIMIT ?1";
    const Prepared statements[] = {
        {&m_insert,
         "INSERT INTO outbox (event_id, kind, name, time, payload) VALUES (?1, ?2, ?3, ?4, ?5) "
         "ON CONFLICT (event_id) DO NOTHING"},
        {&m_selectStored, selectStored.c_str()},
        {&m_markUploaded, "UPDATE outbox SET state = 'uploaded', uploaded_at = ?2 WHERE seq = ?1 AND state = 'stored'"},
    };
    // These statements live as long as the connection and are shared, so each use happens under
    // m_mutex and ends with a reset.
    for (const Prepared& p : statements)
        if (int prc = sqlite3_prepare_v3(m_db, p.sql, -1, SQLITE_PREPARE_PERSISTENT, p.stmt, nullptr); prc != SQLITE_OK)
            return fail(prc);
    if (mode == "wal") StartCheckpoints();
    // Comes last, since from here on another thread uses the connection and the statements, and no
    // later step can fail.
    StartWriter();
    return {};
}

// SQLite calls this on the committing thread, while m_mutex is held, so it only sets a flag and
// leaves the copying to the checkpoint thread. With 999 pages it does nothing; from 1000 on it
// asks for a checkpoint.
int Outbox::OnWalCommit(void* self, sqlite3*, const char*, int pages) {
    if (pages < kCheckpointPages) return SQLITE_OK;
    Outbox& outbox = *static_cast<Outbox*>(self);
    {
        std::lock_guard lock(outbox.m_checkpointMutex);
        // A request is already pending or being served. If the log is still long afterwards, the
        // next commit asks again.
        if (outbox.m_checkpointWanted) return SQLITE_OK;
        outbox.m_checkpointWanted = true;
    }
    outbox.m_checkpointWake.notify_one();
    return SQLITE_OK;
}

void Outbox::StartCheckpoints() {
    if (m_checkpointer.joinable()) return;
    m_checkpointStop = false;
    m_checkpointer = std::thread([this] { CheckpointLoop(); });
}

void Outbox::StopCheckpoints() {
    {
        std::lock_guard lock(m_checkpointMutex);
        m_checkpointStop = true;
    }
    m_checkpointWake.notify_one();
    if (m_checkpointer.joinable()) m_checkpointer.join();
}

// Works on a connection of its own, opened at the first request, so that appends and reads can go
// on using the main one during the copy.
void Outbox::CheckpointLoop() {
    sqlite3* db = nullptr;
    std::unique_lock lock(m_checkpointMutex);
    while (true) {
        m_checkpointWake.wait(lock, [&] { return m_checkpointStop || m_checkpointWanted; });
        if (m_checkpointStop) break;
        lock.unlock();
        // A new connection learns that the file is in WAL mode only once it has read it; until then
        // a checkpoint does nothing.
        if (!db && (sqlite3_open_v2(m_file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
                    sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK)) {
            // SQLite usually hands out a connection even when opening fails, and it must be
            // closed; closing null does nothing. The next request tries again.
            sqlite3_close_v2(db);
            db = nullptr;
        }
        // Passive: copies what it can without holding up the writer; a busy moment waits for the next round.
        if (db) sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
        // Cleared only after the copy, so commits made during it do not queue another round.
        m_checkpointWanted = false;
    }
    lock.unlock();
    if (db) sqlite3_close_v2(db);
}

// The running flag is set before the thread exists, so an Append right after opening is not
// refused.
void Outbox::StartWriter() {
    std::lock_guard lock(m_handMutex);
    if (m_writerRunning) return;
    m_writerStop = false;
    m_writerRunning = true;
    m_writer = std::thread([this] { WriterLoop(); });
}

// The flag is set under the mutex the writer waits with; otherwise the writer could test it, miss
// the notification and sleep on.
void Outbox::StopWriter() {
    {
        std::lock_guard lock(m_handMutex);
        m_writerStop = true;
    }
    m_handWake.notify_one();
    if (m_writer.joinable()) m_writer.join();
}

void Outbox::WriterLoop() {
#ifdef __linux__
    // A background thread, as the services' own SDKs keep theirs: woken by a hand-over it does
    // not take the core from the thread that handed over (a frame on a one-core device finishes
    // first), yet gets its share of the processor as any other thread.
    const sched_param batch{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
#endif
    std::unique_lock lock(m_handMutex);
    double retrySeconds = kFirstRetrySeconds;
    while (true) {
        // After a failed write the rows wait for a reason to try again: another row, a waiter, or
        // a while (doubling while the writes keep failing).
        // A waiter committing rows itself comes first.
        const auto due = [&] {
            return !m_committing && (m_writerStop || m_retryWanted || (!m_failing && !m_waiting.empty()));
        };
        if (m_failing) {
            // Running out of time counts as a reason to retry. The wait doubles each round and
            // returns to the first value once writes work again.
            if (!m_handWake.wait_for(lock, std::chrono::duration<double>(retrySeconds), due)) m_retryWanted = true;
            retrySeconds = std::min(retrySeconds * 2, kLastRetrySeconds);
        } else {
            m_handWake.wait(lock, due);
            retrySeconds = kFirstRetrySeconds;
        }
        // A timed-out wait can end while a WaitStored caller is committing; taking rows now would
        // put two batches on their way at once.
        if (m_committing) continue;
        const bool stopping = m_writerStop;
        m_retryWanted = false;
        // A batch that failed is still here and older than the waiting rows, so those are added
        // behind it.
        if (m_batch.empty()) {
            m_batch.swap(m_waiting);
        } else {
            for (WaitingRow& row : m_waiting) m_batch.push_back(std::move(row));
            m_waiting.clear();
        }
        if (m_batch.empty()) {
            if (stopping) break;
            continue;
        }
        const bool ok = CommitTaken(lock, m_batch);
        // When stopping, rows that arrived during the commit get another round, but a failed write
        // ends the loop so that closing does not hang on a broken file.
        if (stopping && (!ok || m_waiting.empty())) break;
    }
    const size_t lost = m_batch.size() + m_waiting.size();
    // Cleared under the lock before the waiters are woken: they then see that nobody will store
    // their rows and return false, and later appends are refused.
    m_writerRunning = false;
    m_storedWake.notify_all();
    lock.unlock();
    if (lost > 0)
        engine::Log::Error("outbox " + engine::QuotedPath(m_file) + ": " + std::to_string(lost) +
                           " rows could not be stored before it closed");
}

// Called with the lock held and returns with it held, but gives it up during the disk work so that
// Append is not blocked. m_committing protects the batch meanwhile. On failure the rows stay in
// the vector for the caller to keep.
bool Outbox::CommitTaken(std::unique_lock<std::mutex>& lock, std::vector<WaitingRow>& rows) {
    m_committing = true;
    lock.unlock();
    int64_t duplicates = 0;
    const bool ok = CommitBatch(rows, &duplicates);
    lock.lock();
    m_committing = false;
    if (ok) {
        // Counts duplicates as well, since they too were handed over; otherwise WaitStored would
        // not reach its target.
        m_committed += rows.size();
        rows.clear();
        m_failing = false;
        s_duplicateAppends.fetch_add(duplicates, std::memory_order_relaxed);
    } else {
        // Counts rounds rather than setting a flag, so a waiter can tell a failure during its own
        // wait from an older one.
        ++m_failedRounds;
        m_failing = true;
    }
    m_storedWake.notify_all();
    return ok;
}

// Stores the whole batch or nothing, so the same rows can be tried again later. A single row needs
// no explicit transaction, because SQLite wraps a lone statement in its own.
bool Outbox::CommitBatch(const std::vector<WaitingRow>& batch, int64_t* duplicates) {
    std::lock_guard lock(m_mutex);
    const bool transaction = batch.size() > 1;
    const std::string what = "storing " + std::to_string(batch.size()) + (batch.size() == 1 ? " row" : " rows");
    if (transaction) {
        // IMMEDIATE takes the write lock at the start, so a competing writer is noticed before the
        // first insert.
        if (int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); rc != SQLITE_OK) {
            LogWriteFailure(rc, what);
            return false;
        }
    }
    for (const WaitingRow& row : batch) {
        // SQLITE_STATIC makes SQLite use the row's memory without a copy; the batch must stay
        // unchanged until the bindings are cleared below.
        sqlite3_bind_text(m_insert, 1, row.id.data(), static_cast<int>(row.id.size()), SQLITE_STATIC);
        sqlite3_bind_text(m_insert, 2, row.kind.data(), static_cast<int>(row.kind.size()), SQLITE_STATIC);
        sqlite3_bind_text(m_insert, 3, row.name.data(), static_cast<int>(row.name.size()), SQLITE_STATIC);
        sqlite3_bind_text(m_insert, 4, row.time.data(), static_cast<int>(row.time.size()), SQLITE_STATIC);
        sqlite3_bind_text(m_insert, 5, row.payload.data(), static_cast<int>(row.payload.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(m_insert);
        sqlite3_reset(m_insert);
        sqlite3_clear_bindings(m_insert);
        if (rc != SQLITE_DONE) {
            LogWriteFailure(rc, what);
            if (transaction) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
        // An insert skipped for a known event_id succeeds with zero changed rows. The sum is added
        // to the public counter only if the batch commits, so retries do not count twice.
        if (sqlite3_changes(m_db) == 0) ++*duplicates;
    }
    if (transaction) {
        if (int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr); rc != SQLITE_OK) {
            LogWriteFailure(rc, what);
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
    }
    // A success arms the log again: a run of failures gives one line, and a later run is reported
    // anew.
    m_writeFailureLogged = false;
    return true;
}

void Outbox::Close() {
    // What was handed over goes in first, while the connection is still open.
    StopWriter();
    // After the writer, whose last commits can still wake this thread through the hook, and before
    // the connection goes.
    StopCheckpoints();
    for (sqlite3_stmt** stmt : {&m_insert, &m_selectStored, &m_markUploaded}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    if (m_db) sqlite3_close_v2(m_db);
    m_db = nullptr;
}

Outbox::~Outbox() { Close(); }

void Outbox::LogWriteFailure(int rc, std::string_view what) {
    if (m_writeFailureLogged) return;
    m_writeFailureLogged = true;
    engine::Log::Error("outbox " + engine::QuotedPath(m_file) + ": " + std::string(what) + " failed (" +
                       engine::DescribeSqliteFailure(m_db, rc) + ")");
}

// Accepted means queued, not stored. Failed means the row was not taken: there is no database, the
// writer has ended, or too many rows wait.
AppendResult Outbox::Append(std::string_view kind, std::string_view name, std::string_view payload,
                            std::string_view eventId) {
    if (!m_db) return AppendResult::Failed;
    // The id, time and copies are made before locking, which keeps the lock short; the time is
    // therefore that of the call, not of the write.
    WaitingRow row{eventId.empty() ? NewEventId() : std::string(eventId), std::string(kind), std::string(name),
                   UtcNowText(), std::string(payload)};
    {
        std::lock_guard lock(m_handMutex);
        if (!m_writerRunning) return AppendResult::Failed;
        // The difference covers queued rows and those in a batch being written or retried, so the
        // limit bounds all rows held in memory.
        if (m_handedOver - m_committed >= MAX_WAITING_ROWS) {
            if (!m_refusedLogged)
                engine::Log::Error("outbox " + engine::QuotedPath(m_file) + ": " + std::to_string(MAX_WAITING_ROWS) +
                                   " rows wait to be stored; later ones are refused until they are in");
            m_refusedLogged = true;
            return AppendResult::Failed;
        }
        m_refusedLogged = false;
        m_waiting.push_back(std::move(row));
        ++m_handedOver;
        // A new row is a reason to try a failing file at once instead of sitting out the retry
        // wait.
        if (m_failing) m_retryWanted = true;
    }
    m_handWake.notify_one();
    return AppendResult::Accepted;
}

// Waits for the rows handed over before the call, not for those added meanwhile. With 10 handed
// over and 7 committed it returns true once 10 are in, and false as soon as one write round fails
// or the writer has ended.
bool Outbox::WaitStored() {
    std::unique_lock lock(m_handMutex);
    const uint64_t target = m_handedOver;
    if (m_committed >= target) return true;
    const uint64_t failuresBefore = m_failedRounds;
    if (m_failing) {
        m_retryWanted = true;
        m_handWake.notify_one();
    }
    while (m_committed < target) {
        if (m_failedRounds > failuresBefore || !m_writerRunning) return false;
        // Rows the writer has not taken yet are committed here rather than after the writer woke:
        // a caller that waits anyway pays no more than a commit of its own. One batch at a time,
        // taken in hand-over order, so the order stays.
        if (!m_committing && !m_failing && m_batch.empty() && !m_waiting.empty()) {
            m_callerBatch.swap(m_waiting);
            // Failed, the writer tries them again, ahead of what came meanwhile.
            if (!CommitTaken(lock, m_callerBatch)) m_batch.swap(m_callerBatch);
            // The writer ignores wake-ups while m_committing is set, so one that came during this
            // commit has to be repeated.
            m_handWake.notify_one();
            continue;
        }
        m_storedWake.wait(lock);
    }
    return true;
}

int64_t Outbox::DuplicateAppends() { return s_duplicateAppends.load(std::memory_order_relaxed); }

// Gives the oldest rows not yet uploaded, at most limit of them. It does not mark them, so the
// same rows come again until MarkUploaded. After a read error it returns the rows read up to then.
std::vector<OutboxRow> Outbox::Stored(size_t limit) {
    std::vector<OutboxRow> rows;
    // Done before m_mutex is taken: the commit it waits for needs that mutex, and holding it here
    // would deadlock.
    WaitStored();
    std::lock_guard lock(m_mutex);
    if (!m_db) return rows;
    sqlite3_bind_int64(m_selectStored, 1, static_cast<sqlite3_int64>(limit));
    sqlite3_bind_int64(m_selectStored, 2, m_firstStoredAtLeast);
    int rc;
    while ((rc = sqlite3_step(m_selectStored)) == SQLITE_ROW) rows.push_back(ReadRow(m_selectStored));
    // Ends the read and releases its snapshot, which would otherwise keep checkpoints from
    // finishing; the bound values are replaced at the next use.
    sqlite3_reset(m_selectStored);
    // Rows only ever go from stored to uploaded, so none below the oldest stored one is stored again.
    if (rc == SQLITE_DONE && !rows.empty()) m_firstStoredAtLeast = rows.front().seq;
    if (rc != SQLITE_DONE) LogWriteFailure(rc, "reading stored rows");
    return rows;
}

// Marks all given rows or none. A seq that is unknown or already uploaded matches nothing and is
// no error, so repeating a call is harmless and keeps the first upload time.
bool Outbox::MarkUploaded(const std::vector<int64_t>& seqs) {
    const std::string time = UtcNowText();
    std::lock_guard lock(m_mutex);
    if (!m_db) return false;
    if (int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); rc != SQLITE_OK) {
        LogWriteFailure(rc, "marking rows uploaded");
        return false;
    }
    for (int64_t seq : seqs) {
        sqlite3_bind_int64(m_markUploaded, 1, seq);
        sqlite3_bind_text(m_markUploaded, 2, time.data(), static_cast<int>(time.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(m_markUploaded);
        sqlite3_reset(m_markUploaded);
        if (rc != SQLITE_DONE) {
            LogWriteFailure(rc, "marking rows uploaded");
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
    }
    if (int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr); rc != SQLITE_OK) {
        LogWriteFailure(rc, "marking rows uploaded");
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    return true;
}

// An empty state counts all rows. -1 reports a failure, so it cannot be mistaken for an empty
// table.
int64_t Outbox::Count(std::string_view state) {
    WaitStored();
    std::lock_guard lock(m_mutex);
    if (!m_db) return -1;
    sqlite3_stmt* stmt = nullptr;
    const char* sql = state.empty() ? "SELECT count(*) FROM outbox" : "SELECT count(*) FROM outbox WHERE state = ?1";
    if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK) return -1;
    if (!state.empty()) sqlite3_bind_text(stmt, 1, state.data(), static_cast<int>(state.size()), SQLITE_STATIC);
    int64_t count = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    return count;
}

std::vector<OutboxRow> Outbox::All() {
    std::vector<OutboxRow> rows;
    WaitStored();
    std::lock_guard lock(m_mutex);
    if (!m_db) return rows;
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = std::string(kSelect) + " ORDER BY seq";
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) rows.push_back(ReadRow(stmt));
    sqlite3_finalize(stmt);
    return rows;
}

// The newest row of the kind by seq, that is by order of storing; nullopt if there is none or it
// cannot be read.
std::optional<OutboxRow> Outbox::Last(std::string_view kind) {
    WaitStored();
    std::lock_guard lock(m_mutex);
    if (!m_db) return std::nullopt;
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = std::string(kSelect) + " WHERE kind = ?1 ORDER BY seq DESC LIMIT 1";
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return std::nullopt;
    sqlite3_bind_text(stmt, 1, kind.data(), static_cast<int>(kind.size()), SQLITE_STATIC);
    std::optional<OutboxRow> row;
    if (sqlite3_step(stmt) == SQLITE_ROW) row = ReadRow(stmt);
    sqlite3_finalize(stmt);
    return row;
}

std::string Outbox::NewEventId() {
    static std::mutex mutex;
    // Seeded once from the system's random source plus the process id, and shared by all outboxes;
    // the mutex is needed because drawing a number changes the generator.
    static std::mt19937_64 random = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), static_cast<unsigned>(getpid())};
        return std::mt19937_64(seed);
    }();
    uint64_t a, b;
    {
        std::lock_guard lock(mutex);
        a = random();
        b = random();
    }
    // Milliseconds since 1970 first (48 bits), then 80 random bits: ids made later sort later, so
    // the id index grows at its end instead of touching a random page with every row.
    const auto ms = static_cast<unsigned long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    // 12 digits of time, 4 from the low 16 bits of a and 16 from b make 32 hex digits, plus the
    // ending zero.
    char text[33];
    std::snprintf(text, sizeof text, "%012llx%04llx%016llx", ms & 0xffffffffffffULL,
                  static_cast<unsigned long long>(a & 0xffff), static_cast<unsigned long long>(b));
    return text;
}

std::string Outbox::UtcNowText() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The part below a second, which time_t drops: 7 ms is written as ".007Z". The fixed width
    // makes the texts sort by time.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(millis));
    return text;
}

// Reads a file without an Outbox and without changing its rows. On failure it returns nullopt and
// fills *error, so error must point to a string; rows read before the failure are discarded.
std::optional<std::vector<OutboxRow>> Outbox::ReadFile(const fs::path& file, std::string* error) {
    const std::string named = "outbox " + engine::QuotedPath(file);
    if (!engine::HasSqliteHeader(file)) {
        *error = named + " is not an SQLite database";
        return std::nullopt;
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::vector<OutboxRow> rows;
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = std::string(kSelect) + " ORDER BY seq";
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    }
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) rows.push_back(ReadRow(stmt));
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    // Has to precede the close, as the description is taken from the connection.
    if (rc != SQLITE_OK) *error = named + " cannot be read (" + engine::DescribeSqliteFailure(db, rc) + ")";
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK) return std::nullopt;
    return rows;
}

void SetOutboxFolder(fs::path folder) {
    std::lock_guard lock(g_folderMutex);
    g_folder = std::move(folder);
}

fs::path OutboxFolder() {
    std::lock_guard lock(g_folderMutex);
    // Resolved on first need, so a folder set beforehand wins. If the result is empty it is looked
    // up again at the next call.
    if (g_folder.empty()) g_folder = engine::ResolveDataFolder("");
    return g_folder;
}

// An empty path means there is no folder; Open takes it as the sign to run without storage.
fs::path OutboxFile(std::string_view service) {
    const fs::path folder = OutboxFolder();
    return folder.empty() ? fs::path() : folder / (std::string(service) + ".sqlite");
}

}  // namespace sdk
