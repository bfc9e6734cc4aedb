#pragma once
// The pending-event queue on disk: one row per waiting event in an SQLite file beside the
// key-value store's ("prefs.sqlite" has "prefs.analytics-events.sqlite"),
//
//   CREATE TABLE analytics_pending_events (seq INTEGER PRIMARY KEY, record TEXT NOT NULL);
//
// seq is the order of arrival and record the event's saved JSON form. An append or a removal is
// one statement on a single row (several go into one transaction between Begin and Commit), so
// its cost does not grow with the queue; being a file of its own, a long queue does not slow the
// store's own opening checks either. Journal: WAL with synchronous=NORMAL like the store: a row
// whose Append (or whose transaction's Commit) returned survives the process being killed.
// SQLite's own checkpoints copy the log into the file every thousand pages or so (some hundreds of
// events), on the committing thread.
//
// Main thread only.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace TModules::Analytics {

class PendingEventTable {
public:
    static constexpr std::string_view TABLE = "analytics_pending_events";

    /// The file beside a store file.
    static std::filesystem::path FileBeside(const std::filesystem::path& storeFile);
    /// Opens (or creates) the file and the table. Nothing, with a one-line reason naming the file
    /// in *error, when the file cannot be opened for writing or is not a pending-event file; the
    /// file is left as it is.
    static std::unique_ptr<PendingEventTable> Open(const std::filesystem::path& file, int busyTimeoutMilliseconds,
                                                   std::string* error);
    ~PendingEventTable();
    PendingEventTable(const PendingEventTable&) = delete;
    PendingEventTable& operator=(const PendingEventTable&) = delete;

    /// Up to `limit` rows with a seq above `afterSeq`, oldest first, as (seq, record).
    bool ReadPage(int64_t afterSeq, size_t limit, std::vector<std::pair<int64_t, std::string>>& rows, std::string* error);
    /// Number of rows with a seq above `afterSeq`; -1 with the reason in *error.
    int64_t CountAfter(int64_t afterSeq, std::string* error);
    /// The event ids of every row (rows without one give nothing).
    bool ReadEventIds(std::vector<std::string>& ids, std::string* error);
    /// Stores one row; its seq, or 0 with the reason in *error.
    int64_t Append(std::string_view record, std::string* error);
    /// Deletes one row (a row that is gone already is no failure).
    bool Remove(int64_t seq, std::string* error);
    /// One transaction around the Appends and Removes up to Commit; Rollback drops them all.
    bool Begin(std::string* error);
    bool Commit(std::string* error);
    void Rollback();
    /// Appends `records` in order in one transaction; their seqs go to *seqs.
    bool AppendAll(const std::vector<std::string>& records, std::vector<int64_t>* seqs, std::string* error);

    const std::filesystem::path& File() const { return m_file; }

private:
    explicit PendingEventTable(std::filesystem::path file) : m_file(std::move(file)) {}
    std::string Failure(int rc, std::string_view what) const;
    int Exec(const char* sql);

    std::filesystem::path m_file;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    sqlite3_stmt* m_delete = nullptr;
    sqlite3_stmt* m_page = nullptr;
};

}  // namespace TModules::Analytics
