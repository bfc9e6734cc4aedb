#pragma once
// The player's persistent key-value store: strings, 32-bit integers and floats under text keys,
// kept in one SQLite file in the data folder.
//
// Every value lives in an in-memory map loaded when the store opens; reads never touch SQLite.
// Writes change only the map and remember which keys changed. Save() writes just those keys (and
// deletions) in one transaction, so a crash leaves either the old or the new value of every key,
// never half of one. The engine calls Tick() every frame and Save() on pause and quit.
//
// Journal: WAL with synchronous=NORMAL. Each commit is a single append to the write-ahead log with
// no fsync on the commit path, which keeps a Save on pause cheap enough to run on the main thread.
// A commit survives the process being killed (the normal end of a mobile app's life); a power
// loss can roll back the last few commits but cannot corrupt the file, because WAL frames are
// checksummed and the fsync happens at checkpoint time. That is the trade the mobile platforms
// make for their own preference stores. Where WAL is unavailable (no shared-memory support on the
// filesystem) the store falls back to the rollback journal with synchronous=FULL.
//
// Main thread only; the store does no locking of its own.
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

/// How a store behaves; every field has a usable default.
struct KeyValueStoreSettings {
    double autoSaveSeconds = 5.0;     ///< Tick() saves once this much unscaled time passed since the last save.
    int busyTimeoutMilliseconds = 2000;  ///< how long a save waits for another process's write lock
};

class KeyValueStore {
public:
    /// Opens (or creates) the store file, creating its folder. Never fails: a damaged file is moved
    /// aside as "<name>.damaged-<UTC time>" and a fresh file is used; if no file can be made the
    /// store is in-memory (IsPersistent() false). A file that can be read but not written (a
    /// read-only file or folder, a full disk) has its values loaded into an in-memory store; a file
    /// the process may not read is left where it is and not read. Each of those logs one error
    /// naming the file or folder and the cause.
    static std::unique_ptr<KeyValueStore> OpenFile(const std::filesystem::path& file,
                                                   const KeyValueStoreSettings& settings = {});
    /// A store with no file: same semantics, and Save() always succeeds. For tests and tools.
    static std::unique_ptr<KeyValueStore> InMemory(const KeyValueStoreSettings& settings = {});

    /// Closes the file. Unsaved changes are dropped, exactly as in a crash; call Save() first.
    ~KeyValueStore();
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    void SetString(std::string_view key, std::string value);
    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);

    /// The stored value, or `defaultValue` when the key is missing or holds another type.
    std::string GetString(std::string_view key, std::string_view defaultValue = "") const;
    int GetInt(std::string_view key, int defaultValue = 0) const;
    float GetFloat(std::string_view key, float defaultValue = 0.f) const;

    /// True when the key holds a value of any type.
    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();

    /// Writes the changes since the last successful save in one transaction. Returns true when
    /// they are durable (at once when there is nothing to write). On failure logs one error naming
    /// the file, keeps every change in memory for the next attempt and returns false; a store that
    /// fell back to memory returns false without logging again.
    bool Save();
    /// Per-frame hook: saves when there are changes and autoSaveSeconds have passed since the last
    /// save or save attempt (seconds on the unscaled clock; the first call only starts the count).
    void Tick(double unscaledNow);

    /// True when some change has not been made durable yet.
    bool HasUnsavedChanges() const { return m_clearAll || !m_dirty.empty(); }
    /// False for InMemory() stores and for file stores that fell back to memory.
    bool IsPersistent() const { return m_db != nullptr; }
    /// The file this store was opened on (empty for InMemory()).
    const std::filesystem::path& File() const { return m_file; }
    const KeyValueStoreSettings& Settings() const { return m_settings; }

private:
    using Value = std::variant<std::string, int, float>;

    KeyValueStore(std::filesystem::path file, const KeyValueStoreSettings& settings);
    void MarkChanged(std::string_view key);
    void SetValue(std::string_view key, Value value);

    // Opening: each step returns an empty string on success, else the reason, and sets
    // m_damaged when the reason is the file's content rather than the platform.
    enum class OpenMode { ReadWrite, ReadOnly, Immutable };
    std::string OpenDatabase(OpenMode mode = OpenMode::ReadWrite);
    std::string CheckAndPrepare();
    std::string LoadRows();
    void CloseDatabase();
    std::string WriteChanges();

    std::filesystem::path m_file;
    KeyValueStoreSettings m_settings;
    bool m_fileBacked = false;  // false for InMemory(): Save() has nothing to do
    bool m_damaged = false;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_upsert = nullptr;
    sqlite3_stmt* m_deleteOne = nullptr;
    sqlite3_stmt* m_deleteAll = nullptr;

    std::map<std::string, Value, std::less<>> m_values;
    std::set<std::string, std::less<>> m_dirty;  // keys to write (present) or delete (absent)
    bool m_clearAll = false;                     // DeleteAll() since the last save
    bool m_tickStarted = false;
    double m_lastSaveAt = 0.0;
    double m_lastTickAt = 0.0;
};

}  // namespace engine
