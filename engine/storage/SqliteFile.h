#pragma once
// Helpers every SQLite file of the player's data folder shares: failure texts, telling a damaged
// file from a refusing platform, and moving a damaged file aside with its journals.
#include <filesystem>
#include <optional>
#include <string>

struct sqlite3;

namespace engine {

/// The reason SQLite gives for `rc`, with the operating system's word for open and I/O failures.
std::string DescribeSqliteFailure(sqlite3* db, int rc);
/// True for failures that mean the file's bytes are unusable (not a database, corrupt, bad
/// format), as opposed to the platform refusing (busy, out of memory, I/O).
bool IsSqliteContentFailure(int rc);
/// 'path' in single quotes, the form log lines name files in.
std::string QuotedPath(const std::filesystem::path& file);
/// Runs a statement and keeps the first row's first column in *out (pragmas). Returns SQLITE_OK
/// or the failing code.
int SqliteQueryText(sqlite3* db, const char* sql, std::string* out);
/// False for a non-empty regular file that does not start with SQLite's magic text. Empty files
/// are valid empty databases; files that cannot be read are left to SQLite to report.
bool HasSqliteHeader(const std::filesystem::path& file);
/// The current UTC instant as "YYYYMMDDTHHMMSSZ", the stamp of files moved aside.
std::string UtcFileStamp();
/// Renames a damaged file, and the journal files SQLite keeps beside it, to
/// "<file>.damaged-<UTC stamp>" (a "-N" suffix when taken). The journals travel with it: left
/// behind, a hot journal or WAL would be replayed into the fresh file. Returns the new name, or
/// nothing with the reason in *error.
std::optional<std::filesystem::path> MoveDamagedFileAside(const std::filesystem::path& file, std::string* error);

}  // namespace engine
