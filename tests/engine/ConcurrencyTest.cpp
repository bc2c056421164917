// Several sessions of one database at once, in one process and in several:
// locks that stay held, writers that wait, isolation, conflicts, the idle
// limit and a writer killed in mid-transaction.

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "EngineTestSupport.h"

namespace talveron::engine::test {
namespace {

using namespace std::chrono_literals;

class ConcurrencyTest : public ::testing::Test {
protected:
    void SetUp() override {
        Database setup = Database::open(suite.databasePath, suite.as("Admin"));
        setup.execute(
            "CREATE TABLE Accounts (Id INTEGER PRIMARY KEY, Balance INTEGER NOT NULL);"
            "INSERT INTO Accounts VALUES (1, 100), (2, 100);");
    }

    Database open(const std::string& user = "Admin", const std::string& password = "") {
        return Database::open(suite.databasePath, suite.as(user, password));
    }

    static std::int64_t balance(Database& db, int id) {
        auto select = db.prepare("SELECT Balance FROM Accounts WHERE Id = ?");
        select.bind(1, std::int64_t{id});
        EXPECT_TRUE(select.step());
        return select.columnInteger(0);
    }

    // A write from another process, waiting at most `wait` for the lock.
    int writeFromAnotherProcess(const std::string& sql, std::chrono::milliseconds wait = 100ms) {
        return sqlInNewProcess(suite, "Admin", "", sql, wait);
    }

    std::string quickCheck() {
        sqlite3* raw = nullptr;
        sqlite3_open_v2(suite.databasePath.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
        std::string result = "no answer";
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(raw, "PRAGMA quick_check", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        }
        sqlite3_finalize(stmt);
        sqlite3_close(raw);
        return result;
    }

    TempFolder folder;
    Suite suite{folder};
};

TEST_F(ConcurrencyTest, AnotherSessionOfTheProcessNeverDropsTheLocksOfTheFirst) {
    Database first = open();
    first.begin();
    first.execute("UPDATE Accounts SET Balance = 50 WHERE Id = 1");
    const int code = static_cast<int>(ErrorCode::LockTimeout);
    EXPECT_EQ(writeFromAnotherProcess("UPDATE Accounts SET Balance = 7 WHERE Id = 1"), code);

    // A second log-in of this process, then its close, opens and closes the
    // database, the workgroup and the lock file beside the first session's.
    { Database second = open(); }
    EXPECT_EQ(writeFromAnotherProcess("UPDATE Accounts SET Balance = 7 WHERE Id = 1"), code);

    first.commit();
    EXPECT_EQ(writeFromAnotherProcess("UPDATE Accounts SET Balance = Balance + 1 WHERE Id = 2"), 0);
    EXPECT_EQ(balance(first, 1), 50);
    EXPECT_EQ(balance(first, 2), 101);
    EXPECT_EQ(quickCheck(), "ok");
}

// A session that holds the file for a moment (as one does while it changes
// the journal mode or folds the log on closing) makes a log-in wait, not fail.
TEST_F(ConcurrencyTest, AnOpenWaitsForALockHeldForAMomentInsteadOfFailing) {
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open_v2(suite.databasePath.c_str(), &holder, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::optional<ErrorCode> error;
    std::thread opener([&] { error = errorOf([&] { Database late = open(); }); });
    std::this_thread::sleep_for(200ms);  // lets the log-in meet the lock
    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
    opener.join();
    sqlite3_close(holder);
    EXPECT_EQ(error, std::nullopt);
}

TEST_F(ConcurrencyTest, AWriterWaitsForTheWriteLockInsteadOfFailing) {
    Database holder = open();
    holder.begin();
    holder.execute("UPDATE Accounts SET Balance = Balance - 10 WHERE Id = 1");

    Database waiter = open();
    waiter.setBusyTimeout(10s);
    std::optional<ErrorCode> waited;
    std::thread writer([&] {
        waited = errorOf([&] {
            waiter.begin();
            waiter.execute("UPDATE Accounts SET Balance = Balance + 10 WHERE Id = 1");
            waiter.commit();
        });
    });
    std::this_thread::sleep_for(300ms);  // the writer is waiting now
    holder.commit();
    writer.join();
    EXPECT_EQ(waited, std::nullopt);
    EXPECT_EQ(balance(holder, 1), 100);  // both changes, nothing lost
}

TEST_F(ConcurrencyTest, ReadCommittedSeesEachCommitAndNeverAbortsAWriter) {
    Database reader = open();
    Database writer = open();
    reader.begin();
    EXPECT_EQ(balance(reader, 1), 100);
    writer.execute("UPDATE Accounts SET Balance = 90 WHERE Id = 1");  // not refused
    EXPECT_EQ(balance(reader, 1), 90);  // the next statement sees the commit
    reader.execute("UPDATE Accounts SET Balance = Balance + 1 WHERE Id = 1");  // no conflict
    reader.commit();
    EXPECT_EQ(balance(writer, 1), 91);
}

TEST_F(ConcurrencyTest, SerializableKeepsOneSnapshotAndAConflictFailsAtOnceAndRollsBack) {
    Database reader = open();
    Database writer = open();
    reader.setIsolation(Isolation::Serializable);
    reader.setBusyTimeout(10s);
    reader.begin();
    EXPECT_EQ(balance(reader, 1), 100);
    writer.execute("UPDATE Accounts SET Balance = 90 WHERE Id = 1");
    EXPECT_EQ(balance(reader, 1), 100);  // still its snapshot

    const auto start = std::chrono::steady_clock::now();
    std::string description;
    EXPECT_EQ(errorOf([&] { reader.execute("UPDATE Accounts SET Balance = 0 WHERE Id = 2"); },
                      description),
              ErrorCode::WriteConflict);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "a conflict does not wait";
    EXPECT_NE(description.find("rolled back"), std::string::npos) << description;
    EXPECT_FALSE(reader.inTransaction());
    EXPECT_EQ(balance(writer, 2), 100);
    EXPECT_EQ(errorOf([&] { reader.setIsolation(Isolation::Serializable); }), std::nullopt);
}

TEST_F(ConcurrencyTest, AnOpenReportNeitherBlocksWritersNorSeesThemMidway) {
    Database report = open();
    Database clerk = open();
    clerk.setBusyTimeout(200ms);
    auto scan = report.prepare("SELECT Id, Balance FROM Accounts ORDER BY Id");
    ASSERT_TRUE(scan.step());
    clerk.execute("UPDATE Accounts SET Balance = 0 WHERE Id = 2");  // not held up by the scan
    ASSERT_TRUE(scan.step());
    EXPECT_EQ(scan.columnInteger(1), 100);  // the statement reads what was there when it began
    EXPECT_FALSE(scan.step());
    EXPECT_EQ(balance(report, 2), 0);
}

TEST_F(ConcurrencyTest, TransactionsWrittenInSqlFollowTheSameRules) {
    suite.workgroup.addUser(suite.admin(), "Clerk", "clerk");
    Database clerk = open("Clerk", "clerk");
    std::string description;
    EXPECT_EQ(errorOf([&] { clerk.execute("BEGIN EXCLUSIVE"); }, description),
              ErrorCode::NoPermission);
    EXPECT_NE(description.find("Open Exclusive"), std::string::npos) << description;
    EXPECT_FALSE(clerk.inTransaction());
    EXPECT_EQ(errorOf([&] { clerk.execute("SAVEPOINT s1"); }), ErrorCode::OperationNotAllowed);

    clerk.execute("BEGIN");
    EXPECT_TRUE(clerk.inTransaction());
    clerk.execute("UPDATE Accounts SET Balance = 1 WHERE Id = 1");
    clerk.execute("SAVEPOINT s1");
    clerk.execute("UPDATE Accounts SET Balance = 2 WHERE Id = 1");
    clerk.execute("ROLLBACK TO s1");
    clerk.execute("COMMIT");
    EXPECT_FALSE(clerk.inTransaction());
    EXPECT_EQ(balance(clerk, 1), 1);

    Database admin = open();  // Admin holds Open Exclusive
    admin.execute("BEGIN EXCLUSIVE");
    EXPECT_EQ(writeFromAnotherProcess("UPDATE Accounts SET Balance = 3 WHERE Id = 1"),
              static_cast<int>(ErrorCode::LockTimeout));
    EXPECT_EQ(balance(clerk, 1), 1);  // readers still read
    admin.execute("ROLLBACK");
}

// Deferred key checks last for the transaction, also when it has not
// written yet when they are deferred.
TEST_F(ConcurrencyTest, DeferredForeignKeysHoldForTheWholeTransaction) {
    Database db = open();
    db.execute(
        "CREATE TABLE Parents (Id INTEGER PRIMARY KEY);"
        "CREATE TABLE Children (Id INTEGER PRIMARY KEY, "
        "Parent INTEGER REFERENCES Parents (Id) DEFERRABLE INITIALLY IMMEDIATE)");
    db.execute("BEGIN");
    db.execute("PRAGMA defer_foreign_keys = ON");
    {
        auto check = db.prepare("PRAGMA defer_foreign_keys");
        ASSERT_TRUE(check.step());
        EXPECT_EQ(check.columnInteger(0), 1);
    }
    db.execute("INSERT INTO Children VALUES (1, 7)");  // its parent comes next
    db.execute("INSERT INTO Parents VALUES (7)");
    db.execute("COMMIT");
    EXPECT_EQ(errorOf([&] { db.execute("INSERT INTO Children VALUES (2, 8)"); }),
              ErrorCode::ConstraintViolation);
}

TEST_F(ConcurrencyTest, AWriteLockHeldIdlePastTheLimitIsReleased) {
    Database admin = open();
    EXPECT_EQ(admin.idleLockLimit(), kDefaultIdleLockLimit);
    admin.setIdleLockLimit(1s);
    suite.workgroup.addUser(suite.admin(), "Clerk", "clerk");
    EXPECT_EQ(errorOf([&] { open("Clerk", "clerk").setIdleLockLimit(0s); }),
              ErrorCode::NoPermission);

    Database forgetful = open();
    EXPECT_EQ(forgetful.idleLockLimit(), 1s);
    forgetful.begin();
    forgetful.execute("UPDATE Accounts SET Balance = 0 WHERE Id = 1");
    EXPECT_EQ(writeFromAnotherProcess("UPDATE Accounts SET Balance = 5 WHERE Id = 2", 10s), 0);

    std::string description;
    EXPECT_EQ(errorOf([&] { forgetful.commit(); }, description), ErrorCode::TransactionEnded);
    EXPECT_NE(description.find("rolled back"), std::string::npos) << description;
    EXPECT_EQ(balance(forgetful, 1), 100);  // its change was undone, the other kept
    EXPECT_EQ(balance(forgetful, 2), 5);
}

// In the rollback-journal mode a cursor left open keeps writers from
// committing; past the idle limit its read is ended.
TEST_F(ConcurrencyTest, AReadLeftOpenInTheRollbackJournalModeIsEndedPastTheLimit) {
    open().setIdleLockLimit(1s);
    Database reader = Database::open(suite.databasePath, suite.as("Admin"), {.readOnly = true});
    auto cursor = reader.prepare("SELECT Id FROM Accounts ORDER BY Id");
    ASSERT_TRUE(cursor.step());  // holds the file's shared lock from now on

    Database writer = open();  // cannot move the file to the log while the read is open
    writer.setBusyTimeout(20s);
    writer.execute("UPDATE Accounts SET Balance = 7 WHERE Id = 1");
    EXPECT_EQ(balance(writer, 1), 7);

    std::string description;
    EXPECT_EQ(errorOf([&] { cursor.step(); }, description), ErrorCode::TransactionEnded);
    EXPECT_NE(description.find("limit"), std::string::npos) << description;
    EXPECT_EQ(balance(reader, 1), 7);  // the session itself reads on
}

TEST_F(ConcurrencyTest, AWriterKilledInMidTransactionLeavesOnlyWhatWasCommitted) {
    HoldingChild writer([&] {
        auto db = std::make_shared<Database>(open());
        db->execute("INSERT INTO Accounts VALUES (3, 30)");  // committed
        db->begin();
        db->execute("UPDATE Accounts SET Balance = 0");
        db->execute("INSERT INTO Accounts VALUES (4, 40)");
        return std::static_pointer_cast<void>(db);
    });
    ASSERT_EQ(writer.result(), 0);
    writer.finish(true);  // gone without a commit, a rollback or a close

    Database db = open();
    db.setBusyTimeout(5s);
    auto select = db.prepare("SELECT count(*), sum(Balance) FROM Accounts");
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.columnInteger(0), 3);
    EXPECT_EQ(select.columnInteger(1), 230);
    select.reset();
    db.execute("UPDATE Accounts SET Balance = 1 WHERE Id = 3");  // the lock was freed
    EXPECT_EQ(quickCheck(), "ok");
}

}  // namespace
}  // namespace talveron::engine::test
