// Prepared statements, transactions, lock waits, statement time-outs and
// schema facts of a session.

#include <atomic>
#include <chrono>
#include <thread>

#include "EngineTestSupport.h"

namespace talveron::engine::test {
namespace {

using namespace std::chrono_literals;

// `db` opens as Admin when the fixture is constructed. SetUp then creates Customers (Name
// required, City defaulting to 'London'), Orders with a two-column key and a reference to
// Customers, and an index on Orders.CustomerId.
class StatementTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.execute(
            "CREATE TABLE Customers (Id INTEGER PRIMARY KEY, Name VARCHAR(40) NOT NULL, "
            "City TEXT DEFAULT 'London');"
            "CREATE TABLE Orders (OrderId INTEGER, Line INTEGER, CustomerId INTEGER "
            "REFERENCES Customers, Amount DECIMAL(10,2), PRIMARY KEY (OrderId, Line));"
            "CREATE INDEX OrdersByCustomer ON Orders (CustomerId);");
    }

    // Counts rows of `table` through `db`. It uses EXPECT_TRUE because ASSERT needs a void
    // function.
    std::int64_t count(const std::string& table) {
        auto select = db.prepare("SELECT count(*) FROM " + table);
        EXPECT_TRUE(select.step());
        return select.columnInteger(0);
    }

    TempFolder folder;
    Suite suite{folder};
    // Declared after `suite`, so the database path exists when the session opens.
    Database db = Database::open(suite.databasePath, suite.as("Admin"));
};

TEST_F(StatementTest, ValuesKeepTheirTypeThroughParametersAndRows) {
    auto insert = db.prepare("INSERT INTO Orders VALUES (?, ?, ?, ?)");
    EXPECT_EQ(insert.parameterCount(), 4);
    // 9,000,000,000 is beyond 32 bits, so this checks that 64-bit integers survive binding and
    // reading.
    insert.bind(1, std::int64_t{9'000'000'000});
    // 1.5 comes back as Real even in INTEGER column Line, because SQLite keeps a real value that
    // would lose its fraction.
    insert.bind(2, 1.5);
    insert.bindNull(3);  // a customer's key would have to name an existing one
    // A two-byte blob holding a zero byte and 0xff, given an explicit length so the zero does not
    // end it.
    insert.bindBlob(4, std::string_view("\0\xff", 2));
    // An INSERT yields no row, so step returns false, and changes reports the one row written.
    EXPECT_FALSE(insert.step());
    EXPECT_EQ(insert.changes(), 1);

    // The literal checks that non-ASCII text reads back as given. As an expression, it has no
    // declared type.
    auto select = db.prepare("SELECT OrderId, Line, CustomerId, Amount, 'zoë' FROM Orders");
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.columnType(0), ValueType::Integer);
    EXPECT_EQ(select.columnInteger(0), 9'000'000'000);
    EXPECT_EQ(select.columnType(1), ValueType::Real);
    EXPECT_EQ(select.columnReal(1), 1.5);
    EXPECT_EQ(select.columnType(2), ValueType::Null);
    EXPECT_EQ(select.columnType(3), ValueType::Blob);
    EXPECT_EQ(select.columnBlob(3), std::string_view("\0\xff", 2));
    EXPECT_EQ(select.columnType(4), ValueType::Text);
    EXPECT_EQ(select.columnTextView(4), "zoë");
    // The declared type comes back exactly as written in CREATE TABLE.
    EXPECT_EQ(select.columnDeclaredType(3), "DECIMAL(10,2)");
    EXPECT_EQ(select.columnTable(3), "Orders");
    EXPECT_EQ(select.columnDeclaredType(4), "");
    EXPECT_FALSE(select.step());
}

TEST_F(StatementTest, OneStatementPerPrepareNothingRunsOfASecond) {
    for (const char* sql : {"INSERT INTO Customers (Name) VALUES ('a'); "
                            "INSERT INTO Customers (Name) VALUES ('b')",
                            "INSERT INTO Customers (Name) VALUES ('a'); garbage"}) {
        SCOPED_TRACE(sql);
        // Both are refused at prepare. The count of 0 at the end shows even the first INSERT never
        // ran.
        EXPECT_EQ(errorOf([&] { db.prepare(sql); }), ErrorCode::SqlError);
    }
    EXPECT_EQ(count("Customers"), 0);
    // Separators and comments after the one statement are no second one.
    auto insert = db.prepare("INSERT INTO Customers (Name) VALUES ('a'); ; -- done\n/* end */");
    // Trailing separators and comments are accepted, and the single INSERT adds one row.
    EXPECT_FALSE(insert.step());
    EXPECT_EQ(count("Customers"), 1);
}

TEST_F(StatementTest, TransactionsCommitOrRollBackEverything) {
    db.begin();
    EXPECT_TRUE(db.inTransaction());
    // A second begin inside an open transaction is refused.
    EXPECT_EQ(errorOf([&] { db.begin(); }), ErrorCode::OperationNotAllowed);
    db.execute("INSERT INTO Customers (Name) VALUES ('gone')");
    db.rollback();
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(count("Customers"), 0);

    db.begin();
    db.execute("INSERT INTO Customers (Name) VALUES ('kept')");
    db.commit();
    // A separate session sees the committed row, so the commit reached the file.
    Database other = Database::open(suite.databasePath, suite.as("Admin"));
    auto select = other.prepare("SELECT Name FROM Customers");
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.columnTextView(0), "kept");
}

TEST_F(StatementTest, ALockHeldElsewhereIsWaitedForThenReported) {
    // `db` now holds the write lock through an uncommitted insert.
    db.begin();
    db.execute("INSERT INTO Customers (Name) VALUES ('first')");
    Database other = Database::open(suite.databasePath, suite.as("Admin"));
    other.setBusyTimeout(200ms);
    auto insert = other.prepare("INSERT INTO Customers (Name) VALUES ('second')");
    const auto start = std::chrono::steady_clock::now();
    std::string description;
    EXPECT_EQ(errorOf([&] { insert.step(); }, description), ErrorCode::LockTimeout);
    // At least 200 ms passed, so the statement waited out its busy timeout before reporting.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
    EXPECT_NE(description.find("lock time-out"), std::string::npos) << description;

    db.commit();
    // reset lets the same prepared statement run again now that the lock is free.
    insert.reset();
    EXPECT_FALSE(insert.step());  // nothing was lost: the write goes through now
    EXPECT_EQ(count("Customers"), 2);
}

// Statements that never end on their own: a count and an insert fed by an
// endless recursion.
constexpr const char* kEndlessCount =
    "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r) SELECT count(*) FROM r";
// Each row gets the name 'n' followed by its number. The recursion has no bound, so only a
// time-out or cancel ends the insert.
constexpr const char* kEndlessInsert =
    "INSERT INTO Customers (Name) WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
    "FROM r) SELECT 'n' || i FROM r";

TEST_F(StatementTest, TheStatementTimeoutStopsARunawayStatementAndTheSessionGoesOn) {
    db.setStatementTimeout(1s);
    // The time-out reads back as 1000 ms, equal to the 1 s that was set.
    EXPECT_EQ(db.statementTimeout(), 1000ms);
    auto endless = db.prepare(kEndlessCount);
    std::string description;
    EXPECT_EQ(errorOf([&] { endless.step(); }, description), ErrorCode::QueryTimeout);
    // The message writes the one-second limit as "1 s" and, further down, the quarter second as
    // "250 ms".
    EXPECT_NE(description.find("ran longer than its time-out of 1 s"), std::string::npos)
        << description;

    // The session runs its next statements, and the stopped one again.
    db.execute("INSERT INTO Customers (Name) VALUES ('after')");
    EXPECT_EQ(count("Customers"), 1);
    // The stopped statement can be stepped again and is stopped again, not left broken.
    EXPECT_EQ(errorOf([&] { endless.step(); }), ErrorCode::QueryTimeout);

    // A write outside a transaction is undone and lets the write lock go.
    db.setStatementTimeout(250ms);
    EXPECT_EQ(errorOf([&] { db.execute(kEndlessInsert); }, description), ErrorCode::QueryTimeout);
    EXPECT_NE(description.find("time-out of 250 ms"), std::string::npos) << description;
    EXPECT_FALSE(db.inTransaction());
    // Still 1 row: the partial insert was undone.
    EXPECT_EQ(count("Customers"), 1);
    Database other = Database::open(suite.databasePath, suite.as("Admin"));
    // With a busy timeout of 0, this insert fails at once if `db` still held the write lock.
    other.setBusyTimeout(0ms);
    other.execute("INSERT INTO Customers (Name) VALUES ('other')");

    // No limit: the same statement runs until it ends.
    db.setStatementTimeout(0ms);
    // The recursion stops at 200000, so with no limit set, it finishes with that count.
    auto bounded = db.prepare(
        "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 200000) "
        "SELECT count(*) FROM r");
    ASSERT_TRUE(bounded.step());
    EXPECT_EQ(bounded.columnInteger(0), 200000);
}

TEST_F(StatementTest, AStatementTimeoutInATransactionSaysWhetherTheTransactionSurvived) {
    db.setStatementTimeout(200ms);
    db.begin();
    db.execute("INSERT INTO Customers (Name) VALUES ('kept')");
    // A stopped read leaves the transaction and its write in place.
    auto endless = db.prepare(kEndlessCount);
    std::string description;
    EXPECT_EQ(errorOf([&] { endless.step(); }, description), ErrorCode::QueryTimeout);
    // A stopped read does not claim a rollback.
    EXPECT_EQ(description.find("rolled back"), std::string::npos) << description;
    EXPECT_TRUE(db.inTransaction());
    db.commit();
    EXPECT_EQ(count("Customers"), 1);

    // SQLite rolls back a transaction whose write it stopped: the error says
    // so and the session knows it is no longer in one.
    db.begin();
    db.execute("INSERT INTO Customers (Name) VALUES ('lost')");
    EXPECT_EQ(errorOf([&] { db.execute(kEndlessInsert); }, description), ErrorCode::QueryTimeout);
    EXPECT_NE(description.find("transaction was rolled back"), std::string::npos) << description;
    EXPECT_FALSE(db.inTransaction());
    // Only 'kept' remains: 'lost' went with the rolled-back transaction.
    EXPECT_EQ(count("Customers"), 1);
    db.begin();  // a new one begins as usual
    db.execute("INSERT INTO Customers (Name) VALUES ('next')");
    db.commit();
    EXPECT_EQ(count("Customers"), 2);
}

TEST_F(StatementTest, ACancelIsReportedAsCancelledEvenWithATimeoutSet) {
    // A one-hour limit means only the cancel can stop the statement within the test's time.
    db.setStatementTimeout(std::chrono::hours(1));
    // Taken on this thread and used from the cancelling thread while `endless` steps here.
    const Database::Canceller canceller = db.canceller();
    std::atomic<bool> done{false};
    // Cancels again and again: a cancel that comes before the statement
    // starts is forgotten when it starts.
    std::thread cancelling([&] {
        // Loops until `done`, so at least one cancel lands while the statement runs.
        while (!done.load()) {
            canceller.cancel();
            std::this_thread::sleep_for(1ms);
        }
    });
    auto endless = db.prepare(kEndlessCount);
    const std::optional<ErrorCode> error = errorOf([&] { endless.step(); });
    done = true;
    cancelling.join();
    // Reported as Cancelled, not QueryTimeout, though a time-out is set.
    EXPECT_EQ(error, ErrorCode::Cancelled);
    // After the cancel, the session runs a new statement, and no rows were written.
    EXPECT_EQ(count("Customers"), 0);
}

TEST_F(StatementTest, SchemaFactsDescribeTablesAndHideTheEngineMetadata) {
    // The lowercase name finds Customers, so the lookup ignores case.
    const std::vector<ColumnInfo> columns = db.columns("customers");
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[1].name, "Name");
    EXPECT_EQ(columns[1].declaredType, "VARCHAR(40)");
    EXPECT_FALSE(columns[1].nullable);
    // The default comes back as SQL text, quotes included.
    EXPECT_EQ(columns[2].defaultValue, "'London'");
    // Key positions start at 1.
    EXPECT_EQ(columns[0].primaryKeyPosition, 1);

    EXPECT_EQ(db.primaryKey("Orders"), (std::vector<std::string>{"OrderId", "Line"}));
    const std::vector<ForeignKeyColumn> keys = db.foreignKeys("Orders");
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].column, "CustomerId");
    EXPECT_EQ(keys[0].referencedTable, "Customers");
    EXPECT_EQ(keys[0].referencedColumn, "Id");  // the referenced primary key

    std::vector<std::string> indexes;
    for (const IndexInfo& index : db.indexes("Orders")) {
        // Each index is shown as its name, "unique" when unique, and its first column.
        // sqlite_autoindex_Orders_1 is the index SQLite makes for the two-column primary key.
        indexes.push_back(index.name + (index.unique ? " unique" : "") + " " + index.columns[0]);
    }
    EXPECT_EQ(indexes, (std::vector<std::string>{"OrdersByCustomer CustomerId",
                                                 "sqlite_autoindex_Orders_1 unique OrderId"}));

    // tables() lists only the two user tables, and the per-table queries return nothing for the
    // engine's __talveron_meta table.
    EXPECT_EQ(db.tables(), (std::vector<std::string>{"Customers", "Orders"}));
    EXPECT_TRUE(db.columns("__talveron_meta").empty());
    EXPECT_TRUE(db.primaryKey("__talveron_meta").empty());
    EXPECT_TRUE(db.indexes("__talveron_meta").empty());
}

}  // namespace
}  // namespace talveron::engine::test
