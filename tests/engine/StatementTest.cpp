// Prepared statements, transactions, lock waits and schema facts of a session.

#include <chrono>

#include "EngineTestSupport.h"

namespace talveron::engine::test {
namespace {

using namespace std::chrono_literals;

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

    std::int64_t count(const std::string& table) {
        auto select = db.prepare("SELECT count(*) FROM " + table);
        EXPECT_TRUE(select.step());
        return select.columnInteger(0);
    }

    TempFolder folder;
    Suite suite{folder};
    Database db = Database::open(suite.databasePath, suite.as("Admin"));
};

TEST_F(StatementTest, ValuesKeepTheirTypeThroughParametersAndRows) {
    auto insert = db.prepare("INSERT INTO Orders VALUES (?, ?, ?, ?)");
    EXPECT_EQ(insert.parameterCount(), 4);
    insert.bind(1, std::int64_t{9'000'000'000});
    insert.bind(2, 1.5);
    insert.bindNull(3);  // a customer's key would have to name an existing one
    insert.bindBlob(4, std::string_view("\0\xff", 2));
    EXPECT_FALSE(insert.step());
    EXPECT_EQ(insert.changes(), 1);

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
        EXPECT_EQ(errorOf([&] { db.prepare(sql); }), ErrorCode::SqlError);
    }
    EXPECT_EQ(count("Customers"), 0);
    // Separators and comments after the one statement are no second one.
    auto insert = db.prepare("INSERT INTO Customers (Name) VALUES ('a'); ; -- done\n/* end */");
    EXPECT_FALSE(insert.step());
    EXPECT_EQ(count("Customers"), 1);
}

TEST_F(StatementTest, TransactionsCommitOrRollBackEverything) {
    db.begin();
    EXPECT_TRUE(db.inTransaction());
    EXPECT_EQ(errorOf([&] { db.begin(); }), ErrorCode::OperationNotAllowed);
    db.execute("INSERT INTO Customers (Name) VALUES ('gone')");
    db.rollback();
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(count("Customers"), 0);

    db.begin();
    db.execute("INSERT INTO Customers (Name) VALUES ('kept')");
    db.commit();
    Database other = Database::open(suite.databasePath, suite.as("Admin"));
    auto select = other.prepare("SELECT Name FROM Customers");
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.columnTextView(0), "kept");
}

TEST_F(StatementTest, ALockHeldElsewhereIsWaitedForThenReported) {
    db.begin();
    db.execute("INSERT INTO Customers (Name) VALUES ('first')");
    Database other = Database::open(suite.databasePath, suite.as("Admin"));
    other.setBusyTimeout(200ms);
    auto insert = other.prepare("INSERT INTO Customers (Name) VALUES ('second')");
    const auto start = std::chrono::steady_clock::now();
    std::string description;
    EXPECT_EQ(errorOf([&] { insert.step(); }, description), ErrorCode::LockTimeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
    EXPECT_NE(description.find("lock time-out"), std::string::npos) << description;

    db.commit();
    insert.reset();
    EXPECT_FALSE(insert.step());  // nothing was lost: the write goes through now
    EXPECT_EQ(count("Customers"), 2);
}

TEST_F(StatementTest, SchemaFactsDescribeTablesAndHideTheEngineMetadata) {
    const std::vector<ColumnInfo> columns = db.columns("customers");
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[1].name, "Name");
    EXPECT_EQ(columns[1].declaredType, "VARCHAR(40)");
    EXPECT_FALSE(columns[1].nullable);
    EXPECT_EQ(columns[2].defaultValue, "'London'");
    EXPECT_EQ(columns[0].primaryKeyPosition, 1);

    EXPECT_EQ(db.primaryKey("Orders"), (std::vector<std::string>{"OrderId", "Line"}));
    const std::vector<ForeignKeyColumn> keys = db.foreignKeys("Orders");
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].column, "CustomerId");
    EXPECT_EQ(keys[0].referencedTable, "Customers");
    EXPECT_EQ(keys[0].referencedColumn, "Id");  // the referenced primary key

    std::vector<std::string> indexes;
    for (const IndexInfo& index : db.indexes("Orders")) {
        indexes.push_back(index.name + (index.unique ? " unique" : "") + " " + index.columns[0]);
    }
    EXPECT_EQ(indexes, (std::vector<std::string>{"OrdersByCustomer CustomerId",
                                                 "sqlite_autoindex_Orders_1 unique OrderId"}));

    EXPECT_EQ(db.tables(), (std::vector<std::string>{"Customers", "Orders"}));
    EXPECT_TRUE(db.columns("__talveron_meta").empty());
    EXPECT_TRUE(db.primaryKey("__talveron_meta").empty());
    EXPECT_TRUE(db.indexes("__talveron_meta").empty());
}

}  // namespace
}  // namespace talveron::engine::test
