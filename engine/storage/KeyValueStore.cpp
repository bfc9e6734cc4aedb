/*
 * Keeps string, int and float values in memory and mirrors them to an SQLite file. OpenFile loads
 * every readable row into m_values, so getters never touch the database. Setters and deletes
 * change m_values and note the key in m_dirty, or set m_clearAll; Save, called directly or by
 * Tick, writes those changes in one transaction and forgets them only once it has committed. A
 * file-backed store with a null m_db is a fallback: it works in memory, but Save returns false
 * while changes are pending.
 */
#include "engine/storage/KeyValueStore.h"

#include "engine/log/Log.h"
#include "engine/storage/SqliteFile.h"

#include <sqlite3.h>

#include <charconv>
#include <climits>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace engine {

// ---- text forms and failure causes ------------------------------------------------------------
namespace {

namespace fs = std::filesystem;

// BLOB affinity on `value`: SQLite stores each value exactly as bound (text stays text, integers
// stay integers), so float text is never reinterpreted as a REAL.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS entries (key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, "
    "value BLOB NOT NULL)";
// The names and order that CheckAndPrepare demands of an existing table; a file that differs is
// treated as damaged, so a change here must go together with kCreateTable.
constexpr const char* kColumns[] = {"key", "kind", "value"};

// These tags are stored in each row's kind column and compared on load. Renaming one turns the
// rows already saved under it into entries of unknown kind, which are skipped.
constexpr std::string_view kKindString = "string";
constexpr std::string_view kKindInt = "int";
constexpr std::string_view kKindFloat = "float";

std::string Describe(sqlite3* db, int rc) { return DescribeSqliteFailure(db, rc); }
bool IsContentFailure(int rc) { return IsSqliteContentFailure(rc); }

std::string Quoted(const fs::path& file) { return QuotedPath(file); }

// Keys are arbitrary bytes; a log line shows a short, single-line form of them.
std::string ShownKey(std::string_view key) {
    std::string out;
    // Control bytes, line breaks among them, become '?'. A 70-byte key shows its first 60 bytes
    // and then "...".
    for (char c : key.substr(0, 60)) out += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
    if (key.size() > 60) out += "...";
    return "'" + out + "'";
}

std::string FloatText(float value) {
    char buf[48];
    auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

// Accepts the text only when all of it is a number: "1.5x" stops at the 'x' and is refused, as is
// empty text. Neither to_chars nor from_chars depends on the locale, so a file reads the same
// everywhere.
std::optional<float> ParseFloat(std::string_view text) {
    float value = 0.f;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

int QueryText(sqlite3* db, const char* sql, std::string* out) { return SqliteQueryText(db, sql, out); }

constexpr const char* kNotKept = "using an in-memory store, changes will not be kept";

// The operating system's reason when the process may not read `file`, else "".
std::string ReadDenied(const fs::path& file) {
    // A missing file fails with ENOENT, which is not a matter of permission, and so gives the
    // empty text too.
    if (access(file.c_str(), R_OK) == 0) return {};
    return errno == EACCES || errno == EPERM ? std::strerror(errno) : std::string();
}

// Why nothing can be written into `folder`: the folder's own permission or file system, or a
// full disk; "" when neither explains it.
std::string FolderWriteCause(const fs::path& folder) {
    // Making an entry in a folder takes both write and search permission. SQLite needs that for
    // its journal files even when the store file itself is writable.
    if (access(folder.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
    std::error_code ec;
    const fs::space_info space = fs::space(folder, ec);
    // access() says nothing about a full disk, so the message of the matching errno value is
    // borrowed.
    if (!ec && space.available == 0) return std::strerror(ENOSPC);
    return {};
}

}  // namespace

// ---- opening and loading ----------------------------------------------------------------------
KeyValueStore::KeyValueStore(std::filesystem::path file, const KeyValueStoreSettings& settings)
    : m_file(std::move(file)), m_settings(settings) {}

// Closing does not save: changes made since the last successful Save are lost with the object.
KeyValueStore::~KeyValueStore() { CloseDatabase(); }

// Opens no database and, unlike OpenFile, does not mark the store as file-backed.
std::unique_ptr<KeyValueStore> KeyValueStore::InMemory(const KeyValueStoreSettings& settings) {
    return std::unique_ptr<KeyValueStore>(new KeyValueStore({}, settings));
}

// Never returns null. The outcome is a store with an open database, a store with the file's values
// but no database, or an empty one with no database; each fallback logs its reason. Only a file
// judged damaged is moved aside; permission, disk and open failures leave it in place.
std::unique_ptr<KeyValueStore> KeyValueStore::OpenFile(const std::filesystem::path& file,
                                                       const KeyValueStoreSettings& settings) {
    std::unique_ptr<KeyValueStore> store(new KeyValueStore(file, settings));
    // Set before anything can fail, so that a store which falls back to memory reports false from
    // Save instead of claiming success.
    store->m_fileBacked = true;
    // A failure here is only remembered. It is reported later, if the file turns out to be
    // missing, as a better reason than SQLite's own.
    std::error_code folderError;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), folderError);

    // Runs the three steps in order and stops at the first that gives a reason; the empty string
    // means success. It can run a second time after a damaged file was moved aside, so it first
    // resets what the earlier attempt left. On failure the connection is closed, but rows already
    // loaded stay until the caller clears them.
    auto openAll = [&]() -> std::string {
        store->m_damaged = false;
        store->m_values.clear();
        std::string reason = store->OpenDatabase();
        if (reason.empty()) reason = store->CheckAndPrepare();
        if (reason.empty()) reason = store->LoadRows();
        if (!reason.empty()) store->CloseDatabase();
        return reason;
    };

    std::string reason = openAll();
    // The branch below is for a file that is present and not known to be damaged. symlink_status
    // does not follow links, so a link whose target is gone counts as present too.
    std::error_code statError;
    if (!reason.empty() && !store->m_damaged &&
        fs::symlink_status(file, statError).type() != fs::file_type::not_found) {
        const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
        if (std::string denied = ReadDenied(file); !denied.empty()) {
            // Not the file's fault: moving it aside would lose the player's values for a setting.
            store->m_values.clear();
            Log::Error("KeyValueStore: store file " + Quoted(file) + " cannot be read (" + denied +
                       "); it is left where it is, " + kNotKept);
            return store;
        }
        // A store that cannot be written (a read-only folder, a full disk) can still be read: the
        // player's values are loaded and only writing is refused.
        std::string cause = FolderWriteCause(folder);
        if (cause.empty()) cause = reason;
        // Closes the connection whether or not the read worked. The loaded values stay in
        // m_values, and the null m_db makes Save refuse to write.
        auto readAll = [&](OpenMode mode) {
            store->m_damaged = false;
            store->m_values.clear();
            std::string why = store->OpenDatabase(mode);
            if (why.empty()) why = store->CheckAndPrepare();
            if (why.empty()) why = store->LoadRows();
            store->CloseDatabase();
            return why;
        };
        // The ordinary read-only open comes first because it takes a write-ahead log into account;
        // the immutable one ignores side files and locks.
        std::string readOnlyReason = readAll(OpenMode::ReadOnly);
        // A WAL store read without write access needs its shared-memory file, which a read-only
        // folder cannot hold. Without a write-ahead log or a rollback journal beside it every
        // committed value is in the main file, so reading it as unchanging is exact.
        auto holdsNothing = [](const fs::path& side) {
            // When the size cannot be read, file_size returns its largest value, so the side file
            // counts as holding something and the immutable read is not tried.
            std::error_code ec;
            return !fs::exists(side, ec) || fs::file_size(side, ec) == 0;
        };
        // A filled log may hold commits the main file lacks, and a filled journal may mean that
        // the main file holds a half-finished transaction. In both cases an immutable read could
        // return wrong values.
        if (!readOnlyReason.empty() && !store->m_damaged && holdsNothing(file.string() + "-wal") &&
            holdsNothing(file.string() + "-journal"))
            readOnlyReason = readAll(OpenMode::Immutable);
        if (readOnlyReason.empty()) {
            Log::Error("KeyValueStore: store folder " + Quoted(folder) + " cannot be written (" + cause +
                       "); the values of " + Quoted(file) + " were loaded, changes will not be kept");
            return store;
        }
        // No read worked, yet nothing points to bad content. Rows from a partial load are dropped
        // so the caller never sees half a store.
        if (!store->m_damaged) {
            store->m_values.clear();
            Log::Error("KeyValueStore: cannot open store file " + Quoted(file) + " (" + cause + "; read-only: " +
                       readOnlyReason + "); it is left where it is, " + kNotKept);
            return store;
        }
        // Only reading without write access revealed the damage. Control goes on to the move aside
        // below, with this reason in place of the first one.
        reason = readOnlyReason;
    }
    if (reason.empty()) {
        // SQLite may open a write-protected file read-only although read-write was asked for, so
        // the result is checked here instead of trusting the flags.
        if (sqlite3_db_readonly(store->m_db, "main") == 1) {
            // The player's values are loaded; only writing is refused, so nothing is moved aside.
            store->CloseDatabase();
            Log::Error("KeyValueStore: store file " + Quoted(file) +
                       " is read-only; its values were loaded into an in-memory store, changes will not be kept");
        }
        return store;
    }
    // An undamaged file that was present has returned above, so the usual case here is a file that
    // does not exist and could not be created.
    if (!store->m_damaged) {
        store->m_values.clear();
        std::error_code ec;
        if (fs::symlink_status(file, ec).type() == fs::file_type::not_found) {
            // SQLite reports the errno of its last fallback attempt, which hides the real cause.
            const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
            if (folderError) reason = "folder " + Quoted(folder) + " cannot be made: " + folderError.message();
            else if (access(folder.c_str(), W_OK | X_OK) != 0)
                reason = "folder " + Quoted(folder) + " is not writable: " + std::strerror(errno);
        }
        Log::Error("KeyValueStore: cannot open store file " + Quoted(file) + " (" + reason + "); " + kNotKept);
        return store;
    }

    std::string moveError;
    // Both attempts above close their connection on failure, so SQLite no longer has the file open
    // when it is moved. An empty result means that the move failed.
    std::optional<fs::path> aside = MoveDamagedFileAside(file, &moveError);
    if (!aside) {
        store->m_values.clear();
        Log::Error("KeyValueStore: store file " + Quoted(file) + " is damaged (" + reason +
                   ") and could not be moved aside (" + moveError + "), so it was left untouched; " + kNotKept);
        return store;
    }
    // The old name is free now, so this run creates a new, empty database there.
    std::string freshReason = openAll();
    if (!freshReason.empty()) {
        store->m_values.clear();
        Log::Error("KeyValueStore: store file " + Quoted(file) + " is damaged (" + reason + "); kept it as " +
                   Quoted(*aside) + ", but a fresh store could not be made (" + freshReason + "); " + kNotKept);
        return store;
    }
    Log::Error("KeyValueStore: store file " + Quoted(file) + " is damaged (" + reason + "); kept it as " +
               Quoted(*aside) + " and started a fresh store");
    return store;
}

// Returns an empty string with m_db open, or a reason with m_db null. It also sets m_damaged when
// the file itself is to blame, which OpenFile uses to choose between leaving the file and moving
// it aside. Expects m_db to be null on entry, since a handle still open would be overwritten.
std::string KeyValueStore::OpenDatabase(OpenMode mode) {
    std::error_code ec;
    const bool existed = fs::symlink_status(m_file, ec).type() != fs::file_type::not_found;
    if (existed && !HasSqliteHeader(m_file)) {
        // Judged before SQLite sees the file: SQLite would discard the journals beside it as
        // invalid, and they go aside with it instead.
        m_damaged = true;
        return "not an SQLite database";
    }
    int rc = SQLITE_OK;
    if (mode == OpenMode::Immutable) {
        // In a URI, '?' starts the parameters, '#' starts a fragment and '%' starts an escape, so
        // these bytes in a path must be escaped. '%' is 0x25, with the halves 2 and 5, so "50%.db"
        // becomes "file:50%25.db?immutable=1".
        std::string uri = "file:";
        for (char c : m_file.string()) {
            if (c == '%' || c == '?' || c == '#') {
                static constexpr char kHex[] = "0123456789ABCDEF";
                const auto byte = static_cast<unsigned char>(c);
                uri += '%';
                uri += kHex[byte >> 4];
                uri += kHex[byte & 15];
            } else {
                uri += c;
            }
        }
        uri += "?immutable=1";
        rc = sqlite3_open_v2(uri.c_str(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    } else {
        // Without the CREATE flag a read-only open of a missing file fails instead of leaving an
        // empty one behind.
        const int flags = mode == OpenMode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        rc = sqlite3_open_v2(m_file.c_str(), &m_db, flags, nullptr);
    }
    if (rc != SQLITE_OK) {
        // The description is taken before the close because it reads from the connection. SQLite
        // usually hands out a handle even when opening fails, and that handle must be closed as
        // well.
        std::string reason = Describe(m_db, rc);
        // A file that exists, may be read, and still cannot be opened at all is as unusable as a
        // damaged one; one the process may not read is a matter of permissions, not content.
        m_damaged = existed && (IsContentFailure(rc) || ((rc & 0xff) == SQLITE_CANTOPEN && ReadDenied(m_file).empty()));
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return reason;
    }
    // From here on result codes carry detail in their upper bits, so a comparison with a primary
    // code has to mask with 0xff, as LoadRows does.
    sqlite3_extended_result_codes(m_db, 1);
    // Lets a statement wait this long for another connection's lock before it fails as busy.
    sqlite3_busy_timeout(m_db, m_settings.busyTimeoutMilliseconds);
    return {};
}

// Checks the file's integrity and the table's shape, then, on a writable connection only, sets the
// journal mode, creates the table and prepares the statements that WriteChanges uses. Returns the
// first problem, or an empty string.
std::string KeyValueStore::CheckAndPrepare() {
    auto fail = [&](int rc) {
        m_damaged = IsContentFailure(rc);
        return Describe(m_db, rc);
    };
    const bool readOnly = sqlite3_db_readonly(m_db, "main") == 1;

    // Everything is judged before the first write (switching to WAL rewrites the header), so a
    // file moved aside keeps exactly the bytes it had.
    std::string check;
    // A damaged database can be reported as result text while the call itself succeeds, so both
    // the code and the text are checked. The argument 1 ends the check at the first problem.
    if (int rc = QueryText(m_db, "PRAGMA quick_check(1)", &check); rc != SQLITE_OK) return fail(rc);
    if (check != "ok") {
        m_damaged = true;
        return "integrity check failed: " + check;
    }

    sqlite3_stmt* info = nullptr;
    if (int rc = sqlite3_prepare_v2(m_db, "PRAGMA table_info(entries)", -1, &info, nullptr); rc != SQLITE_OK)
        return fail(rc);
    std::vector<std::string> columns;
    bool keyIsPrimary = false;
    int rc;
    while ((rc = sqlite3_step(info)) == SQLITE_ROW) {
        const unsigned char* name = sqlite3_column_text(info, 1);
        columns.emplace_back(name ? reinterpret_cast<const char*>(name) : "");
        if (columns.back() == "key" && sqlite3_column_int(info, 5) == 1) keyIsPrimary = true;
    }
    sqlite3_finalize(info);
    if (rc != SQLITE_DONE) return fail(rc);
    // A missing table yields no rows. That is the normal state of a new database, not damage.
    const bool hasTable = !columns.empty();
    bool shapeOk = !hasTable || (columns.size() == std::size(kColumns) && keyIsPrimary);
    // Order counts as well as names: (key, value, kind) fails at index 1, where "value" meets
    // "kind".
    for (size_t i = 0; hasTable && shapeOk && i < columns.size(); ++i) shapeOk = columns[i] == kColumns[i];
    if (!shapeOk) {
        std::string found;
        for (auto& c : columns) found += (found.empty() ? "" : ", ") + c;
        m_damaged = true;
        return "table 'entries' has columns (" + found + "), expected (key primary key, kind, value)";
    }
    // The statements stay null on this path. That is enough because OpenFile closes a read-only
    // connection once the rows are loaded.
    if (readOnly) return {};

    std::string mode;
    // SQLite answers with the mode now in force, which need not be WAL even when the call
    // succeeds.
    if (int prc = QueryText(m_db, "PRAGMA journal_mode=WAL", &mode); prc != SQLITE_OK) return fail(prc);
    // With WAL, NORMAL keeps the database consistent through a power cut, though the latest
    // commits may be lost. Other journal modes get FULL, which syncs more often.
    const char* sync = mode == "wal" ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL";
    if (int prc = QueryText(m_db, sync, nullptr); prc != SQLITE_OK) return fail(prc);
    if (int prc = QueryText(m_db, kCreateTable, nullptr); prc != SQLITE_OK) return fail(prc);

    struct Prepared { sqlite3_stmt** stmt; const char* sql; };
    // Each result goes straight into its member, so if a later one fails, CloseDatabase still
    // finalizes those already made.
    const Prepared statements[] = {
        {&m_upsert, "INSERT OR REPLACE INTO entries (key, kind, value) VALUES (?1, ?2, ?3)"},
        {&m_deleteOne, "DELETE FROM entries WHERE key = ?1"},
        {&m_deleteAll, "DELETE FROM entries"},
    };
    for (const Prepared& p : statements) {
        if (int prc = sqlite3_prepare_v3(m_db, p.sql, -1, SQLITE_PREPARE_PERSISTENT, p.stmt, nullptr);
            prc != SQLITE_OK)
            return fail(prc);
    }
    return {};
}

// Fills m_values from the table. A row that makes no sense is skipped and counted, so one bad
// entry does not cost the player the rest; only a failing query or step makes the load fail.
std::string KeyValueStore::LoadRows() {
    sqlite3_stmt* select = nullptr;
    int rc = sqlite3_prepare_v2(m_db, "SELECT key, kind, value FROM entries", -1, &select, nullptr);
    if (rc != SQLITE_OK) {
        // A read-only file that never had the table simply holds nothing yet.
        if (sqlite3_db_readonly(m_db, "main") == 1 && (rc & 0xff) == SQLITE_ERROR) return {};
        m_damaged = IsContentFailure(rc);
        return Describe(m_db, rc);
    }
    int unreadable = 0;
    std::string firstProblem;
    // column_blob before column_bytes reads a cell's bytes unconverted, embedded NULs included.
    auto text = [&](int col) {
        // The view points into SQLite's memory and holds only until the cell is read again or the
        // statement moves on, so callers copy it at once. An empty cell can give a null pointer,
        // which becomes an empty view.
        const char* bytes = static_cast<const char*>(sqlite3_column_blob(select, col));
        const int size = sqlite3_column_bytes(select, col);
        return bytes ? std::string_view(bytes, static_cast<size_t>(size)) : std::string_view();
    };
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        // Types first: reading a cell may convert it, after which its type is no longer reported.
        const int keyType = sqlite3_column_type(select, 0);
        const int valueType = sqlite3_column_type(select, 2);
        std::string key(text(0));
        std::string kind(text(1));
        std::string problem;
        // The TEXT column type does not stop SQLite from storing a blob as a key, so the type of
        // each cell is checked.
        if (keyType != SQLITE_TEXT) {
            problem = "a key that is not text";
        } else if (kind == kKindString) {
            if (valueType == SQLITE_TEXT || valueType == SQLITE_BLOB) m_values[key] = std::string(text(2));
            else problem = "a string entry whose value is not text";
        } else if (kind == kKindInt) {
            // Read as 64 bits so the range can be tested: 3000000000 is above INT_MAX (2147483647)
            // and is reported, where a 32-bit read would cut it to another number.
            sqlite3_int64 v = sqlite3_column_int64(select, 2);
            if (valueType == SQLITE_INTEGER && v >= INT_MIN && v <= INT_MAX) m_values[key] = static_cast<int>(v);
            else problem = "an int entry whose value is not a 32-bit integer";
        } else if (kind == kKindFloat) {
            // Only text is accepted, as WriteChanges stores it; a number cell under this kind
            // leaves `v` empty and is reported.
            std::optional<float> v;
            if (valueType == SQLITE_TEXT) v = ParseFloat(text(2));
            if (v) m_values[key] = *v;
            else problem = "a float entry whose value is not float text";
        } else {
            problem = "unknown kind '" + kind.substr(0, 20) + "'";
        }
        // The counter moves only for a row with a problem, and the old count picks the first: a
        // second bad row sees 1, so it raises the total to 2 but leaves firstProblem alone.
        if (!problem.empty() && unreadable++ == 0) firstProblem = "key " + ShownKey(key) + " has " + problem;
    }
    sqlite3_finalize(select);
    // The loop can also end on an error halfway through the table. The rows read so far are then
    // still in m_values, and OpenFile clears them before it goes on.
    if (rc != SQLITE_DONE) {
        m_damaged = IsContentFailure(rc);
        return Describe(m_db, rc);
    }
    if (unreadable > 0) {
        Log::Error("KeyValueStore: " + std::to_string(unreadable) + " entr" + (unreadable == 1 ? "y" : "ies") +
                   " in " + Quoted(m_file) + " could not be read and are ignored (first: " + firstProblem +
                   "); they stay in the file until overwritten or deleted");
    }
    return {};
}

// Statements go before the connection they belong to. Finalizing null does nothing and the
// pointers are reset, so a second call, such as the destructor's after a fallback, is harmless.
// m_values is left alone, which is how a read-only store keeps its values.
void KeyValueStore::CloseDatabase() {
    for (sqlite3_stmt** stmt : {&m_upsert, &m_deleteOne, &m_deleteAll}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    if (m_db) sqlite3_close_v2(m_db);
    m_db = nullptr;
}

// ---- values -----------------------------------------------------------------------------------
void KeyValueStore::MarkChanged(std::string_view key) {
    // Only the key is noted; WriteChanges looks up the value when saving, so ten changes to one
    // key cost one write. Looking first avoids building a string for a key already noted.
    if (m_dirty.find(key) == m_dirty.end()) m_dirty.emplace(key);
}

// Stores the value and marks the key only if something really changed. A different kind under the
// same key counts as a change and replaces the old value.
void KeyValueStore::SetValue(std::string_view key, Value value) {
    auto it = m_values.find(key);
    if (it == m_values.end()) {
        m_values.emplace(std::string(key), std::move(value));
    } else {
        // Bitwise for floats, so writing the same value again costs nothing but NaN payloads and
        // the sign of zero still count as changes.
        bool same = it->second.index() == value.index();
        // With ==, a NaN would differ from itself and be marked on every call, while 0 and -0
        // would be equal and a change of sign would be lost.
        if (same && std::holds_alternative<float>(value)) {
            float a = std::get<float>(it->second), b = std::get<float>(value);
            same = std::memcmp(&a, &b, sizeof a) == 0;
        } else if (same) {
            same = it->second == value;
        }
        if (same) return;
        it->second = std::move(value);
    }
    MarkChanged(key);
}

void KeyValueStore::SetString(std::string_view key, std::string value) { SetValue(key, std::move(value)); }
void KeyValueStore::SetInt(std::string_view key, int value) { SetValue(key, value); }
void KeyValueStore::SetFloat(std::string_view key, float value) { SetValue(key, value); }

// The getters do not convert between kinds: after SetInt("level", 5), GetString("level", "none")
// returns "none", just as for a missing key.
std::string KeyValueStore::GetString(std::string_view key, std::string_view defaultValue) const {
    auto it = m_values.find(key);
    if (it == m_values.end()) return std::string(defaultValue);
    const std::string* v = std::get_if<std::string>(&it->second);
    return v ? *v : std::string(defaultValue);
}

int KeyValueStore::GetInt(std::string_view key, int defaultValue) const {
    auto it = m_values.find(key);
    if (it == m_values.end()) return defaultValue;
    const int* v = std::get_if<int>(&it->second);
    return v ? *v : defaultValue;
}

float KeyValueStore::GetFloat(std::string_view key, float defaultValue) const {
    auto it = m_values.find(key);
    if (it == m_values.end()) return defaultValue;
    const float* v = std::get_if<float>(&it->second);
    return v ? *v : defaultValue;
}

// True for a value of any kind, so a getter of another kind can still return its default.
bool KeyValueStore::HasKey(std::string_view key) const { return m_values.find(key) != m_values.end(); }

void KeyValueStore::DeleteKey(std::string_view key) {
    auto it = m_values.find(key);
    if (it == m_values.end()) return;
    m_values.erase(it);
    // A key that is in m_dirty but not in m_values is how a deletion is recorded; WriteChanges
    // turns it into a DELETE.
    MarkChanged(key);
}

// Earlier pending changes are dropped because emptying the table covers them. Keys set afterwards
// are marked anew and written after the emptying, so they survive it.
void KeyValueStore::DeleteAll() {
    m_values.clear();
    m_dirty.clear();
    m_clearAll = true;
}

// ---- saving -----------------------------------------------------------------------------------
std::string KeyValueStore::WriteChanges() {
    // Clearing the bindings matters because they point at memory that this object or the loop
    // owns. SQLITE_DONE is the success code of a step that returns no rows, so it is mapped to
    // SQLITE_OK for the loop's test.
    auto run = [&](sqlite3_stmt* stmt) {
        int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    };
    // IMMEDIATE takes the write lock at once, so a competing writer shows up here, before any row
    // is touched, and there is nothing to roll back.
    if (int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); rc != SQLITE_OK)
        return Describe(m_db, rc);
    int rc = SQLITE_OK;
    // Must come before the loop. After SetInt("a", 1), DeleteAll and SetInt("b", 2), the table is
    // emptied and then "b" is added; the other way round "b" would be lost.
    if (m_clearAll) rc = run(m_deleteAll);
    for (auto key = m_dirty.begin(); rc == SQLITE_OK && key != m_dirty.end(); ++key) {
        auto it = m_values.find(*key);
        if (it == m_values.end()) {
            // SQLITE_STATIC means SQLite keeps the pointer without copying. The key's bytes belong
            // to m_dirty, which does not change during the loop.
            sqlite3_bind_text(m_deleteOne, 1, key->data(), static_cast<int>(key->size()), SQLITE_STATIC);
            rc = run(m_deleteOne);
            continue;
        }
        sqlite3_bind_text(m_upsert, 1, key->data(), static_cast<int>(key->size()), SQLITE_STATIC);
        // Declared outside the float branch because its bytes are bound without a copy and must
        // live until the step below has run.
        std::string floatText;
        if (const auto* s = std::get_if<std::string>(&it->second)) {
            sqlite3_bind_text(m_upsert, 2, kKindString.data(), static_cast<int>(kKindString.size()), SQLITE_STATIC);
            sqlite3_bind_text64(m_upsert, 3, s->data(), s->size(), SQLITE_STATIC, SQLITE_UTF8);
        } else if (const auto* i = std::get_if<int>(&it->second)) {
            sqlite3_bind_text(m_upsert, 2, kKindInt.data(), static_cast<int>(kKindInt.size()), SQLITE_STATIC);
            sqlite3_bind_int64(m_upsert, 3, *i);
        } else {
            floatText = FloatText(std::get<float>(it->second));
            sqlite3_bind_text(m_upsert, 2, kKindFloat.data(), static_cast<int>(kKindFloat.size()), SQLITE_STATIC);
            sqlite3_bind_text(m_upsert, 3, floatText.data(), static_cast<int>(floatText.size()), SQLITE_STATIC);
        }
        rc = run(m_upsert);
    }
    if (rc == SQLITE_OK) rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return {};
    // Taken before the rollback, which would replace the connection's error message.
    std::string reason = Describe(m_db, rc);
    // SQLite rolls back by itself after some errors. Autocommit is off only while a transaction is
    // still open, so ROLLBACK is sent only when there is something to undo.
    if (!sqlite3_get_autocommit(m_db)) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return reason;
}

// Returns true when nothing is left to save, false when changes remain unwritten.
bool KeyValueStore::Save() {
    if (!HasUnsavedChanges()) return true;
    // Moved before the write is tried, so a failing save is retried by Tick after a full interval
    // instead of on every tick. Save gets no time of its own, so the last tick's time stands in.
    if (m_tickStarted) m_lastSaveAt = m_lastTickAt;
    // With no file behind the store there is nothing to write; dropping the marks keeps m_dirty
    // from growing.
    if (!m_fileBacked) {
        m_dirty.clear();
        m_clearAll = false;
        return true;
    }
    if (!m_db) return false;  // fell back to memory; the open error already said so
    std::string reason = WriteChanges();
    if (!reason.empty()) {
        // Emptying the whole store counts as one change, so two marked keys after a DeleteAll are
        // reported as 3.
        const size_t changes = m_dirty.size() + (m_clearAll ? 1 : 0);
        Log::Error("KeyValueStore: could not save " + std::to_string(changes) + " change" +
                   (changes == 1 ? "" : "s") + " to " + Quoted(m_file) + " (" + reason +
                   "); they stay in memory and the next save retries");
        return false;
    }
    // Reached only after the commit. Clearing any earlier would lose track of changes that a
    // failed save must retry.
    m_dirty.clear();
    m_clearAll = false;
    return true;
}

// Saves when changes are pending and autoSaveSeconds have passed since the last save attempt, not
// since the change. With an interval of 10 and a first tick at 100, a change at 103 waits through
// the tick at 109 and is saved at 110; a next change at 200 is saved on the following tick.
void KeyValueStore::Tick(double unscaledNow) {
    if (!m_tickStarted || unscaledNow < m_lastSaveAt) {
        // First tick, or a clock that started over: count from here.
        m_tickStarted = true;
        m_lastSaveAt = unscaledNow;
    }
    // Must be set before Save runs, which copies it into m_lastSaveAt.
    m_lastTickAt = unscaledNow;
    if (!HasUnsavedChanges() || unscaledNow - m_lastSaveAt < m_settings.autoSaveSeconds) return;
    Save();
}

}  // namespace engine
