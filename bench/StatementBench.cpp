// Cost of the permission checks per statement: the same statements through a
// bare SQLite connection and through an engine session, for an account that
// holds everything (Admin) and one whose rights come from grants (Clerk);
// among them an insert that fires a chain of three triggers of two owners,
// whose every step is checked for each owner along the chain.
//
// contended/{Engine,Sqlite}/N: the statements' cost as the schema grows. In a
// database with N extra tables, while another process commits small writes,
// two processes each run kUpdatesPerProcess autocommit single-row UPDATEs
// (prepared each time, as SQLExecDirect does) and then one process runs
// kCreates CREATE TABLEs; the counters are per-statement times in
// microseconds, lock waits included. The children are this program run again
// (exec, never a bare fork: a forked child would inherit SQLite's lock
// bookkeeping of the parent).
//   bench/run-statement-bench.sh

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchDatabase.h"
#include "talveron/engine/Database.h"
#include "talveron/engine/Error.h"

namespace {

namespace fs = std::filesystem;
using talveron::engine::Credentials;
using talveron::engine::Database;
using talveron::engine::Workgroup;

constexpr int kRows = 10000;
constexpr const char* kSelect = "SELECT amount FROM Orders WHERE id = ?1";

BenchDatabase& files() {
    static BenchDatabase instance("statement-bench", kRows);
    return instance;
}

void rawPrepareEach(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(files().database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::int64_t id = 0;
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, kSelect, -1, &statement, nullptr);
        sqlite3_bind_int64(statement, 1, files().nextId(id));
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
        sqlite3_bind_int64(statement, 1, files().nextId(id));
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
        statement.bind(1, files().nextId(id));
        benchmark::DoNotOptimize(statement.step());
    }
}

void sessionReused(benchmark::State& state, const std::string& user) {
    Database db = Database::open(files().database(), files().credentials(user));
    auto statement = db.prepare(kSelect);
    std::int64_t id = 0;
    for (auto _ : state) {
        statement.reset();
        statement.bind(1, files().nextId(id));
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

// --- statements as the schema grows, with other processes at work ----------

constexpr int kUpdatesPerProcess = 500;
constexpr int kCreates = 20;
constexpr int kCounterRows = 100;
constexpr const char* kUpdate = "UPDATE Counters SET hits = hits + 1 WHERE id = ?1";
constexpr const char* kBackgroundInsert = "INSERT INTO Background (v) VALUES (?1)";

// A connection of either kind for the children: an engine session as Admin,
// or a bare SQLite connection in the same journal mode.
class Session {
public:
    Session(const fs::path& database, bool bare) {
        if (bare) {
            sqlite3_open_v2(database.c_str(), &m_raw, SQLITE_OPEN_READWRITE, nullptr);
            sqlite3_busy_timeout(m_raw, 5000);
            sqlite3_exec(m_raw, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
            return;
        }
        // As a patient client does: an open refused because another session
        // is opening or closing at that moment is tried again, and counted.
        const Credentials admin{database.parent_path() / "system.mdw", "Admin", ""};
        for (;;) {
            try {
                m_db.emplace(Database::open(database, admin));
                return;
            } catch (const talveron::engine::Error& error) {
                if (error.code() != talveron::engine::ErrorCode::InUse || ++m_refusedOpens == 50) {
                    throw;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }
    int refusedOpens() const noexcept { return m_refusedOpens; }
    ~Session() { sqlite3_close(m_raw); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Prepares `sql`, binds `value` to ?1 when given and runs it to the end.
    void run(const std::string& sql, std::optional<std::int64_t> value = std::nullopt) {
        if (m_db) {
            auto statement = m_db->prepare(sql);
            if (value) {
                statement.bind(1, *value);
            }
            while (statement.step()) {
            }
            return;
        }
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_raw, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(m_raw));
        }
        if (value) {
            sqlite3_bind_int64(statement, 1, *value);
        }
        int rc = SQLITE_ROW;
        while (rc == SQLITE_ROW) {
            rc = sqlite3_step(statement);
        }
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE) {
            throw std::runtime_error(sqlite3_errmsg(m_raw));
        }
    }

private:
    std::optional<Database> m_db;
    sqlite3* m_raw = nullptr;
    int m_refusedOpens = 0;
};

double microsecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
        .count();
}

// With STATEMENT_BENCH_TRACE set, a child sums the run time of every SQL
// statement its connections run, the engine's own included, by text, and
// prints the sums to standard error when it ends: where a statement's time
// goes.
struct TraceTotals {
    std::map<std::string, std::pair<int, double>> bySql;  // count, microseconds
    ~TraceTotals() {
        std::vector<std::pair<double, std::string>> order;
        for (const auto& [sql, total] : bySql) {
            order.emplace_back(total.second, sql);
        }
        std::sort(order.rbegin(), order.rend());
        for (const auto& [micros, sql] : order) {
            std::cerr << getpid() << " trace " << static_cast<long>(micros) << " us "
                      << bySql[sql].first << "x " << sql.substr(0, 150) << '\n';
        }
    }
};

TraceTotals& traceTotals() {
    static TraceTotals totals;
    return totals;
}

int traceStatement(unsigned, void*, void* statement, void* nanoseconds) {
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    auto& entry = traceTotals().bySql[sql != nullptr ? sql : "?"];
    entry.first += 1;
    entry.second += static_cast<double>(*static_cast<sqlite3_int64*>(nanoseconds)) / 1000;
    return 0;
}

void traceEveryConnection() {
    sqlite3_auto_extension(
        reinterpret_cast<void (*)()>(+[](sqlite3* db, char**, const sqlite3_api_routines*) {
            sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, traceStatement, nullptr);
            return SQLITE_OK;
        }));
}

double cpuMicroseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 + usage.ru_utime.tv_usec +
           usage.ru_stime.tv_usec;
}

// The children's side. An update or create child prints one line: how often
// its open was refused, the CPU time per statement, then each statement's
// time, all in microseconds and separated by spaces. The writer prints
// "ready" and its refused opens once it has opened, and how many rows it
// wrote when it stops: at the stop file, or when its parent has gone.
int runChild(int argc, char** argv) {
    const std::string role = argv[2];
    const fs::path database = argv[3];
    const bool bare = std::string(argv[4]) == "bare";
    const int number = argc > 5 ? std::atoi(argv[5]) : 0;
    if (getenv("STATEMENT_BENCH_TRACE") != nullptr) {
        traceTotals();
        traceEveryConnection();
    }
    const pid_t parent = getppid();
    Session session(database, bare);
    const double cpuAtStart = cpuMicroseconds();
    std::vector<double> times;
    if (role == "update") {
        for (int i = 0; i < kUpdatesPerProcess; ++i) {
            const auto start = std::chrono::steady_clock::now();
            session.run(kUpdate, (number * 37 + i) % kCounterRows + 1);
            times.push_back(microsecondsSince(start));
        }
    } else if (role == "create") {
        for (int i = 0; i < kCreates; ++i) {
            const std::string sql = "CREATE TABLE Made" + std::to_string(i) +
                                    " (id INTEGER PRIMARY KEY, name TEXT, amount REAL)";
            const auto start = std::chrono::steady_clock::now();
            session.run(sql);
            times.push_back(microsecondsSince(start));
        }
    } else if (role == "writer") {
        // Commits small inserts until the stop file appears; prints how many.
        std::cout << "ready " << session.refusedOpens() << std::endl;
        std::int64_t value = 0;
        const fs::path stop = fs::path(argv[3]).concat(".stop");
        while (!fs::exists(stop) && getppid() == parent) {
            session.run(kBackgroundInsert, ++value);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::cout << value << std::endl;
        return 0;
    }
    std::cout << session.refusedOpens() << ' '
              << (cpuMicroseconds() - cpuAtStart) / static_cast<double>(times.size()) << ' ';
    for (const double time : times) {
        std::cout << time << ' ';
    }
    std::cout << std::endl;
    return 0;
}

// A child: this program run again with `arguments`, its standard output read
// through a pipe.
class Child {
public:
    explicit Child(const std::vector<std::string>& arguments) {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        std::vector<std::string> all{"/proc/self/exe", "--child"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : all) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        const int rc =
            posix_spawn(&m_pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        if (rc != 0) {
            ::close(pipeFds[0]);
            throw std::runtime_error("cannot start a child: " + std::string(std::strerror(rc)));
        }
        m_output = ::fdopen(pipeFds[0], "r");
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (m_output != nullptr) {
            std::fclose(m_output);
        }
        if (m_pid > 0) {
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    std::string readLine() {
        std::string line;
        int c = 0;
        while ((c = std::fgetc(m_output)) != EOF && c != '\n') {
            line.push_back(static_cast<char>(c));
        }
        return line;
    }

    // Its last line of output as numbers, once it has ended successfully.
    std::vector<double> numbers() {
        std::string line = readLine();
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = 0;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            throw std::runtime_error("a child failed");
        }
        std::vector<double> values;
        std::istringstream in(line);
        for (double value = 0; in >> value;) {
            values.push_back(value);
        }
        return values;
    }

private:
    pid_t m_pid = 0;
    std::FILE* m_output = nullptr;
};

double quantile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(share * values.size()))];
}

// A new database with `tables` extra tables, registered by the engine as its
// own, a Counters table for the updates and a Background table for the writer.
fs::path databaseWithTables(int tables) {
    const fs::path path = files().folder() / ("tables-" + std::to_string(tables) + ".mdb");
    fs::remove(path);
    fs::remove(fs::path(path).concat(".stop"));
    Workgroup workgroup = Workgroup::open(files().folder() / "system.mdw");
    Database::create(path, workgroup, workgroup.authenticate("Admin", ""));
    {
        // Made directly: through the engine each CREATE TABLE settles the
        // permissions of all the tables before it.
        sqlite3* raw = nullptr;
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        std::string sql = "BEGIN;";
        for (int i = 0; i < tables; ++i) {
            sql += "CREATE TABLE Extra" + std::to_string(i) +
                   " (id INTEGER PRIMARY KEY, name TEXT, amount REAL);";
        }
        sql += "COMMIT";
        sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
    Database db = Database::open(path, files().credentials("Admin"));
    // The engine registers the extra tables (owner, default grants) here.
    db.execute("CREATE TABLE Counters (id INTEGER PRIMARY KEY, hits INTEGER NOT NULL)");
    db.execute("CREATE TABLE Background (id INTEGER PRIMARY KEY, v INTEGER)");
    db.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
               std::to_string(kCounterRows) + ") INSERT INTO Counters SELECT i, 0 FROM n");
    return path;
}

// Writes the writer's stop file when it goes out of scope, whatever happened.
class StopFile {
public:
    explicit StopFile(fs::path database) : m_path(std::move(database.concat(".stop"))) {}
    ~StopFile() { std::ofstream{m_path}; }
    StopFile(const StopFile&) = delete;
    StopFile& operator=(const StopFile&) = delete;

private:
    fs::path m_path;
};

// What the update or create children printed: their statements' times, and
// the sums of their refused opens and of their CPU time per statement.
struct ChildTimes {
    std::vector<double> times;
    double refusedOpens = 0;
    double cpuPerStatement = 0;  // the mean over the children

    void add(Child& child, int children) {
        const std::vector<double> numbers = child.numbers();
        if (numbers.size() < 2) {
            throw std::runtime_error("a child printed no times");
        }
        refusedOpens += numbers[0];
        cpuPerStatement += numbers[1] / children;
        times.insert(times.end(), numbers.begin() + 2, numbers.end());
    }
};

void contended(benchmark::State& state, bool bare) {
    const fs::path database = databaseWithTables(static_cast<int>(state.range(0)));
    const std::string kind = bare ? "bare" : "engine";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ChildTimes updates;
        ChildTimes creates;
        double writerRefused = 0;
        double written = 0;
        try {
            Child writer({"writer", database.string(), kind});
            {
                const StopFile stop(database);
                const std::string ready = writer.readLine();
                if (ready.rfind("ready ", 0) != 0) {
                    throw std::runtime_error("the writer did not start");
                }
                writerRefused = std::stod(ready.substr(6));
                {
                    Child first({"update", database.string(), kind, "0"});
                    Child second({"update", database.string(), kind, "1"});
                    updates.add(first, 2);
                    updates.add(second, 2);
                }
                Child creator({"create", database.string(), kind});
                creates.add(creator, 1);
            }
            const std::vector<double> count = writer.numbers();
            written = count.empty() ? 0 : count.front();
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return;
        }
        state.SetIterationTime(microsecondsSince(start) / 1e6);
        if (updates.times.size() != 2 * kUpdatesPerProcess || creates.times.size() != kCreates) {
            state.SkipWithError("a child did not finish its statements");
            return;
        }
        state.counters["update_median_us"] = quantile(updates.times, 0.5);
        state.counters["update_p99_us"] = quantile(updates.times, 0.99);
        state.counters["update_cpu_us"] = updates.cpuPerStatement;
        state.counters["create_median_us"] = quantile(creates.times, 0.5);
        state.counters["create_max_us"] = quantile(creates.times, 1.0);
        state.counters["create_cpu_us"] = creates.cpuPerStatement;
        state.counters["writer_rows"] = written;
        state.counters["refused_opens"] =
            updates.refusedOpens + creates.refusedOpens + writerRefused;
    }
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
BENCHMARK_CAPTURE(contended, Engine, false)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(contended, Sqlite, true)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::string(argv[1]) == "--child") {
        try {
            return runChild(argc, argv);
        } catch (const std::exception& error) {
            std::cerr << "child " << argv[2] << ": " << error.what() << std::endl;
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
