/*
 * Puts SQLite failures into words, tells bad file content from a refusing platform, and moves an
 * unusable database aside under a free name. The functions share no state: a result code goes to
 * the first two, a path to the header check and the rename. Failures come back as codes or text
 * for the caller to handle.
 */
#include "engine/storage/SqliteFile.h"

#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <system_error>

namespace engine {

namespace fs = std::filesystem;

std::string DescribeSqliteFailure(sqlite3* db, int rc) {
    std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    // Extended result codes keep the primary code in their low byte: SQLITE_IOERR_READ is 266, and
    // 266 & 0xff gives 10, SQLITE_IOERR.
    int primary = rc & 0xff;
    if (db && (primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR)) {
        int err = sqlite3_system_errno(db);
        if (err != 0) text += std::string(": ") + std::strerror(err);
    }
    return text;
}

bool IsSqliteContentFailure(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

std::string QuotedPath(const fs::path& file) {
    // Appended piecewise: g++ 12 warns falsely (-Wrestrict) on "'" + text + "'" at -O2.
    std::string out = "'";
    out += file.string();
    out += '\'';
    return out;
}

int SqliteQueryText(sqlite3* db, const char* sql, std::string* out) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        if (out) {
            const unsigned char* text = sqlite3_column_text(stmt, 0);
            *out = text ? reinterpret_cast<const char*>(text) : "";
        }
        // Stepping to the end brings up an error that comes after the first row. The text is
        // copied before this because the next step invalidates SQLite's pointer.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

bool HasSqliteHeader(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) == 0 || ec) return true;
    std::ifstream in(file, std::ios::binary);
    if (!in) return true;
    static constexpr char kMagic[] = "SQLite format 3";  // 16 bytes with its NUL
    char header[sizeof kMagic] = {};
    in.read(header, sizeof header);
    // A file shorter than 16 bytes already fails on the count.
    return in.gcount() == static_cast<std::streamsize>(sizeof header) && std::memcmp(header, kMagic, sizeof header) == 0;
}

std::string UtcFileStamp() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &utc);
    return buf;
}

std::optional<fs::path> MoveDamagedFileAside(const fs::path& file, std::string* error) {
    const std::string base = file.string() + ".damaged-" + UtcFileStamp();
    std::string candidate = base;
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link also counts as a taken name.
    for (int n = 1; fs::symlink_status(candidate, ec).type() != fs::file_type::not_found; ++n)
        candidate = base + "-" + std::to_string(n);
    fs::rename(file, candidate, ec);
    if (ec) {
        *error = ec.message();
        return std::nullopt;
    }
    // The database goes first. When a journal then fails to move, the result is empty although the
    // database already has its new name.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        fs::path side = file.string() + suffix;
        if (fs::symlink_status(side, ec).type() == fs::file_type::not_found) continue;
        fs::rename(side, candidate + suffix, ec);
        if (ec) {
            *error = "moved the file but not its " + std::string(suffix + 1) + " journal: " + ec.message();
            return std::nullopt;
        }
    }
    return fs::path(candidate);
}

}  // namespace engine
