/*
 * Stores waiting analytics events as rows of an SQLite file and hands them back in order of
 * arrival. Open checks the file, sets up journaling, creates the table and prepares the three
 * statements that Append, Remove and ReadPage reuse; counting and listing ids prepare their own.
 * All methods share one connection, so Appends and Removes made between Begin and Commit belong to
 * the same transaction. Failures come back as a return value plus a message in *error.
 */
#include "packages/analytics-module/Runtime/Core/PendingEventTable.h"

#include "engine/storage/SqliteFile.h"

#include <sqlite3.h>

namespace TModules::Analytics {

namespace {

// seq is SQLite's rowid: a new row gets the highest present seq plus one. An empty table starts at
// 1, which leaves 0 free as Append's failure value, and the number of a removed newest row can be
// given out again.
constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS analytics_pending_events (seq INTEGER PRIMARY KEY, record TEXT NOT NULL)";
constexpr const char* kInsert = "INSERT INTO analytics_pending_events (record) VALUES (?)";
constexpr const char* kDelete = "DELETE FROM analytics_pending_events WHERE seq = ?";
constexpr const char* kPage = "SELECT seq, record FROM analytics_pending_events WHERE seq > ? ORDER BY seq LIMIT ?";
constexpr const char* kCount = "SELECT count(*) FROM analytics_pending_events WHERE seq > ?";
// json_extract yields NULL for a record without an eventId, but raises an error for text that is
// not JSON.
constexpr const char* kIds = "SELECT json_extract(record, '$.eventId') FROM analytics_pending_events";

}  // namespace

std::filesystem::path PendingEventTable::FileBeside(const std::filesystem::path& storeFile) {
    // Only the last extension moves to the end: "save.v2.db" gives "save.v2.analytics-events.db",
    // and a file without an extension just gains ".analytics-events".
    return storeFile.parent_path() / (storeFile.stem().string() + ".analytics-events" + storeFile.extension().string());
}

std::unique_ptr<PendingEventTable> PendingEventTable::Open(const std::filesystem::path& file, int busyTimeoutMilliseconds,
                                                           std::string* error) {
    // Owned from the start, so each early return below closes the handle and finalizes whatever
    // was prepared. The constructor is private, which rules out make_unique.
    std::unique_ptr<PendingEventTable> table(new PendingEventTable(file));
    // Checked before SQLite opens the file, so that a foreign file is not touched.
    if (!engine::HasSqliteHeader(file)) {
        *error = engine::QuotedPath(file) + " is not an SQLite database; it is left as it is";
        return nullptr;
    }
    int rc = sqlite3_open_v2(file.c_str(), &table->m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        *error = table->Failure(rc, "cannot open");
        return nullptr;
    }
    sqlite3_extended_result_codes(table->m_db, 1);
    // Set before the first statement runs, so that the journal change and table creation also wait
    // for another connection's lock.
    sqlite3_busy_timeout(table->m_db, busyTimeoutMilliseconds);
    // SQLite may fall back to a read-only connection when the file is write-protected, and still
    // report success from the open.
    if (sqlite3_db_readonly(table->m_db, "main") == 1) {
        *error = engine::QuotedPath(file) + " cannot be written: the file is read-only";
        return nullptr;
    }
    std::string mode;
    if ((rc = engine::SqliteQueryText(table->m_db, "PRAGMA journal_mode=WAL", &mode)) != SQLITE_OK) {
        *error = table->Failure(rc, "cannot use");
        return nullptr;
    }
    table->Exec(mode == "wal" ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL");

    if ((rc = table->Exec(kCreate)) != SQLITE_OK) {
        *error = table->Failure(rc, "cannot create the pending-event table in");
        return nullptr;
    }
    // Preparing resolves table names, so this has to follow the CREATE TABLE.
    if ((rc = sqlite3_prepare_v2(table->m_db, kInsert, -1, &table->m_insert, nullptr)) != SQLITE_OK ||
        (rc = sqlite3_prepare_v2(table->m_db, kDelete, -1, &table->m_delete, nullptr)) != SQLITE_OK ||
        (rc = sqlite3_prepare_v2(table->m_db, kPage, -1, &table->m_page, nullptr)) != SQLITE_OK) {
        *error = table->Failure(rc, "cannot prepare the pending-event table in");
        return nullptr;
    }
    return table;
}

PendingEventTable::~PendingEventTable() {
    // Statements go before their connection. Those Open never reached are still null, which
    // sqlite3_finalize accepts.
    sqlite3_finalize(m_insert);
    sqlite3_finalize(m_delete);
    sqlite3_finalize(m_page);
    if (m_db) sqlite3_close_v2(m_db);
}

std::string PendingEventTable::Failure(int rc, std::string_view what) const {
    return std::string(what) + " " + engine::QuotedPath(m_file) + ": " + engine::DescribeSqliteFailure(m_db, rc);
}

int PendingEventTable::Exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }

// Pages by seq, not by offset, so removing rows between calls skips nothing. With rows 3, 5 and 9
// and a limit of 2, afterSeq 0 gives 3 and 5, and afterSeq 5 then gives 9.
bool PendingEventTable::ReadPage(int64_t afterSeq, size_t limit, std::vector<std::pair<int64_t, std::string>>& rows,
                                 std::string* error) {
    rows.clear();
    sqlite3_bind_int64(m_page, 1, afterSeq);
    sqlite3_bind_int64(m_page, 2, static_cast<sqlite3_int64>(limit));
    int rc;
    while ((rc = sqlite3_step(m_page)) == SQLITE_ROW) {
        // The pointer is valid only until the next step, so the text is copied. It is fetched
        // before the byte count, which then gives its length in UTF-8.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_page, 1));
        rows.emplace_back(sqlite3_column_int64(m_page, 0),
                          std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(m_page, 1))));
    }
    // Ends the read even after an error; an unreset statement would keep its read transaction open
    // and hold up checkpoints.
    sqlite3_reset(m_page);
    if (rc != SQLITE_DONE) {
        *error = Failure(rc, "cannot read the pending events from");
        return false;
    }
    return true;
}

int64_t PendingEventTable::CountAfter(int64_t afterSeq, std::string* error) {
    sqlite3_stmt* count = nullptr;
    // A count cannot be negative, so -1 surviving to the end means that preparing or stepping
    // failed.
    int64_t n = -1;
    int rc = sqlite3_prepare_v2(m_db, kCount, -1, &count, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_int64(count, 1, afterSeq);
        rc = sqlite3_step(count);
        if (rc == SQLITE_ROW) n = sqlite3_column_int64(count, 0);
    }
    sqlite3_finalize(count);
    if (n < 0) *error = Failure(rc, "cannot count the pending events in");
    return n;
}

bool PendingEventTable::ReadEventIds(std::vector<std::string>& ids, std::string* error) {
    ids.clear();
    sqlite3_stmt* select = nullptr;
    int rc = sqlite3_prepare_v2(m_db, kIds, -1, &select, nullptr);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(select)) == SQLITE_ROW)
            if (const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 0))) ids.emplace_back(text);
        // DONE is the normal end of the rows; mapping it to OK lets one check below cover both
        // prepare and step failures.
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    sqlite3_finalize(select);
    if (rc != SQLITE_OK) {
        *error = Failure(rc, "cannot read the pending events from");
        return false;
    }
    return true;
}

int64_t PendingEventTable::Append(std::string_view record, std::string* error) {
    // SQLITE_STATIC makes SQLite use the caller's bytes without copying them. They must stay alive
    // through the step, and the binding is cleared afterwards so that no stale pointer remains.
    sqlite3_bind_text(m_insert, 1, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(m_insert);
    sqlite3_reset(m_insert);
    sqlite3_clear_bindings(m_insert);
    if (rc != SQLITE_DONE) {
        *error = Failure(rc, "cannot save a pending event to");
        return 0;
    }
    return sqlite3_last_insert_rowid(m_db);
}

bool PendingEventTable::Remove(int64_t seq, std::string* error) {
    sqlite3_bind_int64(m_delete, 1, seq);
    const int rc = sqlite3_step(m_delete);
    sqlite3_reset(m_delete);
    // Deleting zero rows also ends in DONE, so removing a missing seq succeeds.
    if (rc != SQLITE_DONE) {
        *error = Failure(rc, "cannot remove a sent event from");
        return false;
    }
    return true;
}

bool PendingEventTable::Begin(std::string* error) {
    // IMMEDIATE takes the write lock now, so a busy database shows up here and not halfway through
    // the Appends. SQLite does not nest BEGIN, so a second Begin or an AppendAll before Commit
    // fails.
    const int rc = Exec("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) *error = Failure(rc, "cannot save the pending events to");
    return rc == SQLITE_OK;
}

bool PendingEventTable::Commit(std::string* error) {
    const int rc = Exec("COMMIT");
    if (rc == SQLITE_OK) return true;
    *error = Failure(rc, "cannot save the pending events to");
    // A failed COMMIT can leave the transaction open, which would make the next Begin fail. The
    // message is built first because the rollback would overwrite the connection's error state.
    Rollback();
    return false;
}

void PendingEventTable::Rollback() {
    // Some errors make SQLite roll back by itself; autocommit is then on again and ROLLBACK would
    // be an error.
    if (!sqlite3_get_autocommit(m_db)) Exec("ROLLBACK");
}

// All or nothing: on success (*seqs)[i] belongs to records[i], and on failure *seqs is empty,
// since the numbers collected so far name rows that were rolled back. An empty list commits and
// succeeds.
bool PendingEventTable::AppendAll(const std::vector<std::string>& records, std::vector<int64_t>* seqs, std::string* error) {
    seqs->clear();
    int rc = Exec("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) {
        *error = Failure(rc, "cannot save the pending events to");
        return false;
    }
    for (const std::string& record : records) {
        const int64_t seq = Append(record, error);
        if (seq == 0) {
            Exec("ROLLBACK");
            seqs->clear();
            return false;
        }
        seqs->push_back(seq);
    }
    if ((rc = Exec("COMMIT")) != SQLITE_OK) {
        *error = Failure(rc, "cannot save the pending events to");
        Exec("ROLLBACK");
        seqs->clear();
        return false;
    }
    return true;
}

}  // namespace TModules::Analytics
