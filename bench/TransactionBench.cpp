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

#include "files/UseRegistry.h"
#include "talveron/engine/Database.h"

namespace {

namespace fs = std::filesystem;
using talveron::engine::Credentials;
using talveron::engine::Database;
using talveron::engine::HashCost;
using talveron::engine::Workgroup;
using talveron::engine::WriteLockState;

constexpr int kRows = 1000;
constexpr const char* kUpdate = "UPDATE Orders SET amount = amount + 1 WHERE id = ?1";

// A workgroup with Admin and a database of one table of kRows rows.
class Files {
public:
    Files() {
        std::string pattern = (fs::temp_directory_path() / "transaction-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        m_folder = pattern;
        Workgroup workgroup =
            Workgroup::create(m_folder / "system.mdw", "Bench", HashCost::MinimalForTestsOnly);
        Database::create(database(), workgroup, workgroup.authenticate("Admin", ""));
        Database db = Database::open(database(), credentials());
        db.execute(
            "CREATE TABLE Orders (id INTEGER PRIMARY KEY, amount REAL);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(kRows) + ") INSERT INTO Orders SELECT i, i * 1.5 FROM n");
    }
    ~Files() {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    fs::path database() const { return m_folder / "bench.mdb"; }
    Credentials credentials() const { return Credentials{m_folder / "system.mdw", "Admin", ""}; }

private:
    fs::path m_folder;
};

Files& files() {
    static Files instance;
    return instance;
}

std::int64_t nextId(std::int64_t& id) {
    id = id % kRows + 1;
    return id;
}

// The bare connection commits as a session does: write-ahead log, the
// write lock taken first.
void rawTransaction(benchmark::State& state) {
    // A session keeps the file in write-ahead-log mode while it is open.
    Database session = Database::open(files().database(), files().credentials());
    sqlite3* db = nullptr;
    sqlite3_open_v2(files().database().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, kUpdate, -1, &statement, nullptr);
    std::int64_t id = 0;
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_reset(statement);
        sqlite3_bind_int64(statement, 1, nextId(id));
        benchmark::DoNotOptimize(sqlite3_step(statement));
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

void sessionTransaction(benchmark::State& state) {
    Database db = Database::open(files().database(), files().credentials());
    auto statement = db.prepare(kUpdate);
    std::int64_t id = 0;
    for (auto _ : state) {
        db.begin();
        statement.reset();
        statement.bind(1, nextId(id));
        benchmark::DoNotOptimize(statement.step());
        db.commit();
    }
}

// A write outside a transaction: the session takes and commits one for it.
void sessionAutocommit(benchmark::State& state) {
    Database db = Database::open(files().database(), files().credentials());
    auto statement = db.prepare(kUpdate);
    std::int64_t id = 0;
    for (auto _ : state) {
        statement.reset();
        statement.bind(1, nextId(id));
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
