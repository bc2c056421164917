// Threads of one process on several connections at once: calls on different
// connections run side by side, and handles, diagnostics and results of one
// connection never mix with another's.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "DriverTestSupport.h"

namespace talveron::odbc::test {
namespace {

// An insert that never ends on its own, holding the write lock while it runs.
constexpr const char* kEndlessInsert =
    "INSERT INTO Filler (v) WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r) "
    "SELECT i FROM r";

class ParallelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(driverConnect(runner, loginString("Manager", "secret")).rc, SQL_SUCCESS);
        // No lock wait at all: a write while another holds the lock fails at once.
        ASSERT_EQ(driverConnect(prober, loginString("Manager", "secret") + ";Timeout=0").rc,
                  SQL_SUCCESS);
        for (const char* sql : {"DROP TABLE IF EXISTS Filler", "CREATE TABLE Filler (v INTEGER)",
                                "DROP TABLE IF EXISTS Probe", "CREATE TABLE Probe (n INTEGER)",
                                "INSERT INTO Probe VALUES (0)", "DROP TABLE IF EXISTS Work",
                                "CREATE TABLE Work (Worker INTEGER, Round INTEGER)"}) {
            executeOrFail(runner, sql);
        }
    }

    static std::string single(const Connection& connection, const std::string& sql) {
        Statement select(connection);
        EXPECT_EQ(execute(select.get(), sql), SQL_SUCCESS) << sql;
        EXPECT_EQ(SQLFetch(select.get()), SQL_SUCCESS) << sql;
        return textOf(select.get(), 1);
    }

    Environment environment;
    Connection runner{environment};
    Connection prober{environment};
};

TEST_F(ParallelTest, SqliteIsBuiltForUseFromSeveralThreads) {
    EXPECT_NE(sqlite3_threadsafe(), 0);
}

// The first connection's statement runs until it is cancelled, and it is
// cancelled only after a statement on the second connection has run to its
// end: the two calls must have been inside the driver at once. A driver that
// let one call at a time in would keep the second waiting until the first
// ran out of its query time-out instead.
TEST_F(ParallelTest, ACallOnAnotherConnectionRunsWhileTheFirstIsStillInside) {
    Statement endless(runner);
    ASSERT_EQ(SQLSetStmtAttr(endless.get(), SQL_ATTR_QUERY_TIMEOUT,
                             reinterpret_cast<SQLPOINTER>(SQLULEN{20}), 0),
              SQL_SUCCESS);
    std::atomic<bool> endlessReturned{false};
    SQLRETURN endlessResult = SQL_SUCCESS;
    std::string endlessState;
    std::thread first([&] {
        endlessResult = execute(endless.get(), kEndlessInsert);
        endlessState = firstState(SQL_HANDLE_STMT, endless.get());
        endlessReturned = true;
    });

    // The first statement is inside its call once it holds the write lock,
    // which makes a write here fail at once (HYT00).
    bool firstInside = false;
    std::string probeState;
    while (!firstInside && !endlessReturned.load()) {
        Statement probe(prober);
        if (execute(probe.get(), "UPDATE Probe SET n = n + 1") == SQL_ERROR) {
            probeState = firstState(SQL_HANDLE_STMT, probe.get());
            firstInside = probeState == "HYT00";
            if (!firstInside) {
                break;
            }
        }
    }
    if (!firstInside) {
        SQLCancel(endless.get());
        first.join();
        FAIL() << "the second connection could not work while the first statement ran (probe "
               << probeState << ", first statement " << endlessState << ")";
    }

    // A statement on the second connection runs to its end meanwhile.
    const std::string rows = single(prober, "SELECT count(*) FROM Probe");
    const bool firstStillInside = !endlessReturned.load();

    SQLCancel(endless.get());
    first.join();
    EXPECT_EQ(rows, "1");
    EXPECT_TRUE(firstStillInside);
    EXPECT_EQ(endlessResult, SQL_ERROR);
    EXPECT_EQ(endlessState, "HY008");  // stopped by the cancel, not by its time-out

    // The stopped insert was undone, and both connections go on.
    EXPECT_EQ(single(runner, "SELECT count(*) FROM Filler"), "0");
    executeOrFail(prober, "UPDATE Probe SET n = n + 1");
}

// Threads that each open their own connection on one environment, run
// statements, read errors and close again, all at once.
TEST_F(ParallelTest, ConnectionsOfSeveralThreadsKeepTheirOwnResultsAndDiagnostics) {
    constexpr int kWorkers = 4;
    constexpr int kRounds = 25;
    std::vector<std::string> failures(kWorkers);
    std::vector<std::thread> workers;
    for (int worker = 0; worker < kWorkers; ++worker) {
        workers.emplace_back([&, worker] {
            std::string& failure = failures[static_cast<std::size_t>(worker)];
            Connection connection(environment);
            if (driverConnect(connection, loginString("Manager", "secret")).rc != SQL_SUCCESS) {
                failure = "no connection";
                return;
            }
            const std::string id = std::to_string(worker);
            for (int round = 1; round <= kRounds && failure.empty(); ++round) {
                Statement insert(connection);
                if (execute(insert.get(), "INSERT INTO Work VALUES (" + id + ", " +
                                              std::to_string(round) + ")") != SQL_SUCCESS) {
                    failure = "insert: " + firstState(SQL_HANDLE_STMT, insert.get());
                    break;
                }
                Statement select(connection);
                execute(select.get(), "SELECT count(*) FROM Work WHERE Worker = " + id);
                SQLFetch(select.get());
                if (textOf(select.get(), 1) != std::to_string(round)) {
                    failure =
                        "round " + std::to_string(round) + " counted " + textOf(select.get(), 1);
                }
                // Each connection's error names its own missing table.
                Statement wrong(connection);
                const std::string missing = "Missing" + id;
                const SQLRETURN rc = execute(wrong.get(), "SELECT * FROM " + missing);
                const std::vector<Diagnostic> records = diagnostics(SQL_HANDLE_STMT, wrong.get());
                if (rc != SQL_ERROR || records.size() != 1 || records[0].state != "42000" ||
                    records[0].message.find(missing) == std::string::npos) {
                    failure = "the error of " + missing + " was not reported as such";
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    for (int worker = 0; worker < kWorkers; ++worker) {
        EXPECT_EQ(failures[static_cast<std::size_t>(worker)], "") << "worker " << worker;
    }
    EXPECT_EQ(single(runner, "SELECT count(*) FROM Work"), std::to_string(kWorkers * kRounds));
}

}  // namespace
}  // namespace talveron::odbc::test
