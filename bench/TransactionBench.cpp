// Cost of a committed write transaction: one UPDATE and its commit through a
// bare SQLite connection and through an engine session, which adds the
// statement frame, the permission checks and the use registry's record of
// where the session stands with the write lock; and that record alone.
//   bench/run-transaction-bench.sh

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "BenchDatabase.h"
#include "files/UseRegistry.h"
#include "talveron/engine/Database.h"

namespace {

namespace fs = std::filesystem;
using talveron::engine::Database;
using talveron::engine::WriteLockState;

constexpr int kRows = 1000;
constexpr const char* kUpdate = "UPDATE Orders SET amount = amount + 1 WHERE id = ?1";

BenchDatabase& files() {
    static BenchDatabase instance("transaction-bench", kRows);
    return instance;
}

// The bare connection commits as a session does: write-ahead log, the
// write lock taken first.
void rawTransaction(benchmark::State& state) {
    // A session keeps the file in write-ahead-log mode while it is open.
    Database session = Database::open(files().database(), files().credentials("Admin"));
    sqlite3* db = nullptr;
    sqlite3_open_v2(files().database().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, kUpdate, -1, &statement, nullptr);
    std::int64_t id = 0;
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_reset(statement);
        sqlite3_bind_int64(statement, 1, files().nextId(id));
        benchmark::DoNotOptimize(sqlite3_step(statement));
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

void sessionTransaction(benchmark::State& state) {
    Database db = Database::open(files().database(), files().credentials("Admin"));
    auto statement = db.prepare(kUpdate);
    std::int64_t id = 0;
    for (auto _ : state) {
        db.begin();
        statement.reset();
        statement.bind(1, files().nextId(id));
        benchmark::DoNotOptimize(statement.step());
        db.commit();
    }
}

// A write outside a transaction: the session takes and commits one for it.
void sessionAutocommit(benchmark::State& state) {
    Database db = Database::open(files().database(), files().credentials("Admin"));
    auto statement = db.prepare(kUpdate);
    std::int64_t id = 0;
    for (auto _ : state) {
        statement.reset();
        statement.bind(1, files().nextId(id));
        benchmark::DoNotOptimize(statement.step());
    }
}

// What a transaction pays the use registry: taking the write lock and
// letting it go, each recorded in the session's slot.
void registryRecord(benchmark::State& state) {
    auto session =
        talveron::engine::registry::Session::enter(files().database(), "Admin", false, false);
    for (auto _ : state) {
        session->recordWriteLock(WriteLockState::Holding);
        session->recordWriteLock(WriteLockState::None);
    }
}

BENCHMARK(rawTransaction);
BENCHMARK(sessionTransaction);
BENCHMARK(sessionAutocommit);
BENCHMARK(registryRecord);

}  // namespace

BENCHMARK_MAIN();
