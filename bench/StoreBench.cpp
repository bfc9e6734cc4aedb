// What a Save of one changed 100 KB value costs, beside the bare SQLite commit it is built on.
// The store's Save should stay within 1.5x of the raw commit.
#include "BenchScratchFolder.h"
#include "engine/storage/KeyValueStore.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// 102400 bytes, shared by both benchmarks so that their times can be compared.
constexpr size_t kValueBytes = 100 * 1024;

using benchsupport::ScratchFolder;

void BM_StoreSaveChanged100KB(benchmark::State& state) {
    // Declared before the store, so it is destroyed after it: the store lets go of its file first.
    ScratchFolder folder("store");
    auto store = engine::KeyValueStore::OpenFile(folder.Path() / "store.db");
    if (!store->IsPersistent()) {
        state.SkipWithError("store did not open a file");
        return;
    }
    std::string value(kValueBytes, 'x');
    size_t i = 0;
    for (auto _ : state) {
        // Flipping the lowest bit of one byte makes the value differ from the one saved just
        // before: 'x' becomes 'y'. The position moves on each round and wraps after 102400 rounds.
        value[i++ % value.size()] ^= 1;
        store->SetString("blob", value);
        if (!store->Save()) {
            state.SkipWithError("Save failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kValueBytes));
}
BENCHMARK(BM_StoreSaveChanged100KB)->Unit(benchmark::kMicrosecond);

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

void BM_RawSqliteCommit100KB(benchmark::State& state) {
    ScratchFolder folder("raw");
    sqlite3* db = nullptr;
    // Both pointers start as null because the chain below stops at its first failure. Finalizing
    // or closing a null pointer does nothing, so the cleanup at the end serves both outcomes.
    sqlite3_stmt* insert = nullptr;
    // The store's settings: WAL with synchronous=NORMAL.
    bool ok = sqlite3_open((folder.Path() / "store.db").c_str(), &db) == SQLITE_OK && Exec(db, "PRAGMA journal_mode=WAL") &&
              Exec(db, "PRAGMA synchronous=NORMAL") &&
              Exec(db, "CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL)") &&
              sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO kv (key, value) VALUES ('blob', ?1)", -1, &insert,
                                 nullptr) == SQLITE_OK;
    if (!ok) {
        // A failed sqlite3_open normally still yields a handle that carries the message. It is
        // null only when SQLite could not allocate one.
        state.SkipWithError(db ? sqlite3_errmsg(db) : "sqlite3_open failed");
    } else {
        std::string value(kValueBytes, 'x');
        size_t i = 0;
        for (auto _ : state) {
            value[i++ % value.size()] ^= 1;
            bool committed = Exec(db, "BEGIN");
            // SQLITE_STATIC makes SQLite read the bytes in place, without a copy. value must stay
            // unchanged until the step is done, and it next changes in the following round.
            sqlite3_bind_text(insert, 1, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
            committed = committed && sqlite3_step(insert) == SQLITE_DONE;
            // Reset runs even after a failed step, since a statement that has been stepped cannot
            // be bound again before it.
            sqlite3_reset(insert);
            committed = committed && Exec(db, "COMMIT");
            if (!committed) {
                state.SkipWithError(sqlite3_errmsg(db));
                break;
            }
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kValueBytes));
    }
    // The statement goes before the connection: sqlite3_close refuses while one is still open.
    sqlite3_finalize(insert);
    sqlite3_close(db);
}
BENCHMARK(BM_RawSqliteCommit100KB)->Unit(benchmark::kMicrosecond);

}  // namespace
