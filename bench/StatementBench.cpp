// Cost of the permission checks per statement: the same statements through a
// bare SQLite connection and through an engine session, for an account that
// holds everything (Admin) and one whose rights come from grants (Clerk);
// among them an insert that fires a chain of three triggers of two owners,
// whose every step is checked for each owner along the chain.
//   bench/run-statement-bench.sh

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "talveron/engine/Database.h"

namespace {

namespace fs = std::filesystem;
using talveron::engine::Credentials;
using talveron::engine::Database;
using talveron::engine::HashCost;
using talveron::engine::Workgroup;

constexpr int kRows = 10000;
constexpr const char* kSelect = "SELECT amount FROM Orders WHERE id = ?1";

// A workgroup with Admin and Clerk, and a database of one table of kRows rows.
class Files {
public:
    Files() {
        std::string pattern = (fs::temp_directory_path() / "statement-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        m_folder = pattern;
        Workgroup workgroup =
            Workgroup::create(m_folder / "system.mdw", "Bench", HashCost::MinimalForTestsOnly);
        const auto admin = workgroup.authenticate("Admin", "");
        workgroup.addUser(admin, "Clerk", "clerk");
        Database::create(database(), workgroup, admin);
        Database db = Database::open(database(), credentials("Admin"));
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
    Credentials credentials(const std::string& user) const {
        return Credentials{m_folder / "system.mdw", user, user == "Admin" ? "" : "clerk"};
    }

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

void rawPrepareEach(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(files().database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::int64_t id = 0;
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, kSelect, -1, &statement, nullptr);
        sqlite3_bind_int64(statement, 1, nextId(id));
        benchmark::DoNotOptimize(sqlite3_step(statement));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
}

void rawReused(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(files().database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, kSelect, -1, &statement, nullptr);
    std::int64_t id = 0;
    for (auto _ : state) {
        sqlite3_reset(statement);
        sqlite3_bind_int64(statement, 1, nextId(id));
        benchmark::DoNotOptimize(sqlite3_step(statement));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

void sessionPrepareEach(benchmark::State& state, const std::string& user) {
    Database db = Database::open(files().database(), files().credentials(user));
    std::int64_t id = 0;
    for (auto _ : state) {
        auto statement = db.prepare(kSelect);
        statement.bind(1, nextId(id));
        benchmark::DoNotOptimize(statement.step());
    }
}

void sessionReused(benchmark::State& state, const std::string& user) {
    Database db = Database::open(files().database(), files().credentials(user));
    auto statement = db.prepare(kSelect);
    std::int64_t id = 0;
    for (auto _ : state) {
        statement.reset();
        statement.bind(1, nextId(id));
        benchmark::DoNotOptimize(statement.step());
    }
}

// Reused INSERT inside one transaction, the shape of a bulk load.
void rawInsertInTransaction(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(files().database().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS Load (v); BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Load VALUES (?1)", -1, &statement, nullptr);
    std::int64_t value = 0;
    for (auto _ : state) {
        sqlite3_reset(statement);
        sqlite3_bind_int64(statement, 1, ++value);
        benchmark::DoNotOptimize(sqlite3_step(statement));
    }
    sqlite3_finalize(statement);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void sessionInsertInTransaction(benchmark::State& state, const std::string& user) {
    Database db = Database::open(files().database(), files().credentials(user));
    db.execute("BEGIN");
    auto statement = db.prepare("INSERT INTO Orders (amount) VALUES (?1)");
    std::int64_t value = 0;
    for (auto _ : state) {
        statement.reset();
        statement.bind(1, ++value);
        benchmark::DoNotOptimize(statement.step());
    }
    db.execute("ROLLBACK");
}

// Chain1 -> Chain2 (Admin's trigger) -> Chain3 (Clerk's trigger) -> Chain4
// (Admin's): the insert's chain holds both owners.
constexpr const char* kChainInsert = "INSERT INTO Chain1 VALUES (?1)";

void makeChain() {
    static const bool made = [] {
        Database admin = Database::open(files().database(), files().credentials("Admin"));
        admin.execute(
            "CREATE TABLE Chain1 (v); CREATE TABLE Chain2 (v); CREATE TABLE Chain3 (v);"
            "CREATE TABLE Chain4 (v);"
            "CREATE TRIGGER chain_a AFTER INSERT ON Chain1 BEGIN "
            "  INSERT INTO Chain2 VALUES (new.v); END;"
            "CREATE TRIGGER chain_c AFTER INSERT ON Chain3 BEGIN "
            "  INSERT INTO Chain4 VALUES (new.v); END");
        admin.grant(talveron::engine::SecuredObject::forTable("Chain2"), "Clerk",
                    talveron::engine::Permission::ModifyDesign);
        Database clerk = Database::open(files().database(), files().credentials("Clerk"));
        clerk.execute(
            "CREATE TRIGGER chain_b AFTER INSERT ON Chain2 BEGIN "
            "  INSERT INTO Chain3 VALUES (new.v); END");
        return true;
    }();
    benchmark::DoNotOptimize(made);
}

void rawChainPrepareEach(benchmark::State& state) {
    makeChain();
    sqlite3* db = nullptr;
    sqlite3_open_v2(files().database().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    std::int64_t value = 0;
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, kChainInsert, -1, &statement, nullptr);
        sqlite3_bind_int64(statement, 1, ++value);
        benchmark::DoNotOptimize(sqlite3_step(statement));
        sqlite3_finalize(statement);
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void sessionChainPrepareEach(benchmark::State& state, const std::string& user) {
    makeChain();
    Database db = Database::open(files().database(), files().credentials(user));
    db.execute("BEGIN");
    std::int64_t value = 0;
    for (auto _ : state) {
        auto statement = db.prepare(kChainInsert);
        statement.bind(1, ++value);
        benchmark::DoNotOptimize(statement.step());
    }
    db.execute("ROLLBACK");
}

BENCHMARK(rawPrepareEach);
BENCHMARK_CAPTURE(sessionPrepareEach, Admin, std::string("Admin"));
BENCHMARK_CAPTURE(sessionPrepareEach, Clerk, std::string("Clerk"));
BENCHMARK(rawReused);
BENCHMARK_CAPTURE(sessionReused, Admin, std::string("Admin"));
BENCHMARK_CAPTURE(sessionReused, Clerk, std::string("Clerk"));
BENCHMARK(rawInsertInTransaction);
BENCHMARK_CAPTURE(sessionInsertInTransaction, Admin, std::string("Admin"));
BENCHMARK_CAPTURE(sessionInsertInTransaction, Clerk, std::string("Clerk"));
BENCHMARK(rawChainPrepareEach);
BENCHMARK_CAPTURE(sessionChainPrepareEach, Admin, std::string("Admin"));
BENCHMARK_CAPTURE(sessionChainPrepareEach, Clerk, std::string("Clerk"));

}  // namespace

BENCHMARK_MAIN();
