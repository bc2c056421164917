// The catalog functions and what the driver says about itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DriverTestSupport.h"

namespace talveron::odbc::test {
namespace {

SQLCHAR* sql(const char* text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
}

using Rows = std::vector<std::string>;

// The rows of a statement's result, the chosen columns joined by " ".
Rows rowsOf(SQLHSTMT statement, const std::vector<SQLUSMALLINT>& columns) {
    Rows rows;
    while (SQLFetch(statement) == SQL_SUCCESS) {
        std::string row;
        for (const SQLUSMALLINT column : columns) {
            row += (row.empty() ? "" : " ") + textOf(statement, column);
        }
        rows.push_back(row);
    }
    return rows;
}

class CatalogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(driverConnect(connection, loginString("Manager", "secret")).rc, SQL_SUCCESS);
        executeOrFail(
            connection,
            "CREATE TABLE Order_Lines (OrderId INTEGER REFERENCES Orders(Id) "
            "ON DELETE CASCADE, Line INTEGER, Product TEXT, PRIMARY KEY (OrderId, Line))");
        executeOrFail(connection, "CREATE TABLE OrderXLines (X INTEGER)");
        executeOrFail(connection, "CREATE TABLE Orders (Id INTEGER PRIMARY KEY, Placed DATE)");
        executeOrFail(connection, "CREATE UNIQUE INDEX OrdersByPlaced ON Orders (Placed)");
    }

    Environment environment;
    Connection connection{environment};
};

TEST_F(CatalogTest, TablesAndColumnsFollowPatternsAndHideTheEngineMetadata) {
    Statement statement(connection);
    struct Case {
        const char* pattern;
        Rows tables;
    };
    const std::vector<Case> cases{
        {"%", {"Customers", "OrderXLines", "Order_Lines", "Orders"}},
        {"order\\_%", {"Order_Lines"}},  // "\" makes "_" literal
        {"order_lines", {"OrderXLines", "Order_Lines"}},
        {"\\_\\_talveron%", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        ASSERT_EQ(
            SQLTables(statement.get(), nullptr, 0, nullptr, 0, sql(c.pattern), SQL_NTS, nullptr, 0),
            SQL_SUCCESS);
        EXPECT_EQ(rowsOf(statement.get(), {3}), c.tables);
        SQLCloseCursor(statement.get());
    }
    ASSERT_EQ(SQLColumns(statement.get(), nullptr, 0, nullptr, 0, sql("__talveron_meta"), SQL_NTS,
                         nullptr, 0),
              SQL_SUCCESS);
    EXPECT_EQ(rowsOf(statement.get(), {4}), Rows{});
    SQLCloseCursor(statement.get());
    ASSERT_EQ(SQLColumns(statement.get(), nullptr, 0, nullptr, 0, sql("Orders"), SQL_NTS, sql("P%"),
                         SQL_NTS),
              SQL_SUCCESS);
    EXPECT_EQ(rowsOf(statement.get(), {3, 4, 6, 17, 18}), Rows{"Orders Placed DATE 2 YES"});
    SQLCloseCursor(statement.get());
    // A catalog or schema name matches nothing: the engine has neither.
    ASSERT_EQ(
        SQLTables(statement.get(), sql("main"), SQL_NTS, nullptr, 0, sql("%"), SQL_NTS, nullptr, 0),
        SQL_SUCCESS);
    EXPECT_EQ(rowsOf(statement.get(), {3}), Rows{});
}

TEST_F(CatalogTest, KeysAndIndexesComeFromTheSchema) {
    Statement statement(connection);
    ASSERT_EQ(SQLPrimaryKeys(statement.get(), nullptr, 0, nullptr, 0, sql("order_lines"), SQL_NTS),
              SQL_SUCCESS);
    EXPECT_EQ(rowsOf(statement.get(), {3, 4, 5}),
              (Rows{"Order_Lines OrderId 1", "Order_Lines Line 2"}));
    SQLCloseCursor(statement.get());

    ASSERT_EQ(SQLForeignKeys(statement.get(), nullptr, 0, nullptr, 0, sql("Orders"), SQL_NTS,
                             nullptr, 0, nullptr, 0, nullptr, 0),
              SQL_SUCCESS);
    EXPECT_EQ(rowsOf(statement.get(), {3, 4, 7, 8, 9, 11}),
              (Rows{"Orders Id Order_Lines OrderId 1 " + std::to_string(SQL_CASCADE)}));
    SQLCloseCursor(statement.get());

    ASSERT_EQ(SQLStatistics(statement.get(), nullptr, 0, nullptr, 0, sql("Orders"), SQL_NTS,
                            SQL_INDEX_ALL, SQL_QUICK),
              SQL_SUCCESS);
    EXPECT_EQ(rowsOf(statement.get(), {4, 6, 7, 9}),
              (Rows{"<NULL> <NULL> 0 <NULL>", "0 OrdersByPlaced 3 Placed"}));
    SQLCloseCursor(statement.get());

    ASSERT_EQ(SQLSpecialColumns(statement.get(), SQL_BEST_ROWID, nullptr, 0, nullptr, 0,
                                sql("Orders"), SQL_NTS, SQL_SCOPE_SESSION, SQL_NULLABLE),
              SQL_SUCCESS);
    EXPECT_EQ(rowsOf(statement.get(), {2, 3}), (Rows{"Id " + std::to_string(SQL_BIGINT)}));
    SQLCloseCursor(statement.get());

    ASSERT_EQ(SQLProcedures(statement.get(), nullptr, 0, nullptr, 0, nullptr, 0), SQL_SUCCESS);
    SQLSMALLINT columns = 0;
    SQLNumResultCols(statement.get(), &columns);
    EXPECT_EQ(columns, 8);
    EXPECT_EQ(SQLFetch(statement.get()), SQL_NO_DATA);
}

TEST_F(CatalogTest, TypeInfoAndFunctionsTellWhatTheDriverDoes) {
    Statement statement(connection);
    ASSERT_EQ(SQLGetTypeInfo(statement.get(), SQL_ALL_TYPES), SQL_SUCCESS);
    std::vector<int> dataTypes;
    for (const std::string& type : rowsOf(statement.get(), {2})) {
        dataTypes.push_back(std::stoi(type));
    }
    EXPECT_TRUE(std::ranges::is_sorted(dataTypes));
    EXPECT_EQ(dataTypes.size(), 21u);
    SQLCloseCursor(statement.get());
    ASSERT_EQ(SQLGetTypeInfo(statement.get(), SQL_TYPE_TIMESTAMP), SQL_SUCCESS);
    EXPECT_EQ(rowsOf(statement.get(), {1, 4}), (Rows{"TIMESTAMP '", "DATETIME '"}));

    SQLUSMALLINT supported[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE] = {};
    ASSERT_EQ(SQLGetFunctions(connection.get(), SQL_API_ODBC3_ALL_FUNCTIONS, supported),
              SQL_SUCCESS);
    for (const SQLUSMALLINT function :
         {SQL_API_SQLBINDPARAMETER, SQL_API_SQLDESCRIBEPARAM, SQL_API_SQLFETCHSCROLL,
          SQL_API_SQLFOREIGNKEYS, SQL_API_SQLPUTDATA, SQL_API_SQLGETTYPEINFO}) {
        EXPECT_TRUE(SQL_FUNC_EXISTS(supported, function)) << function;
    }
    EXPECT_FALSE(SQL_FUNC_EXISTS(supported, SQL_API_SQLSETPOS));
    EXPECT_FALSE(SQL_FUNC_EXISTS(supported, SQL_API_SQLBROWSECONNECT));

    SQLUSMALLINT transactions = 0;
    SQLGetInfo(connection.get(), SQL_TXN_CAPABLE, &transactions, 0, nullptr);
    EXPECT_EQ(transactions, SQL_TC_ALL);
    char describeParameter[4] = {};
    SQLGetInfo(connection.get(), SQL_DESCRIBE_PARAMETER, describeParameter,
               sizeof describeParameter, nullptr);
    EXPECT_STREQ(describeParameter, "Y");
    SQLUINTEGER scrolling = 0;
    SQLGetInfo(connection.get(), SQL_SCROLL_OPTIONS, &scrolling, 0, nullptr);
    EXPECT_EQ(scrolling, SQL_SO_FORWARD_ONLY);
}

// The driver exports its ODBC entry points, in both forms, and nothing else.
TEST(ExportsTest, OnlyOdbcEntryPointsAreExported) {
    const ProcessResult result =
        runProcess({"/usr/bin/nm", "-D", "--defined-only", TALVERON_ODBC_DRIVER_PATH}, "", {});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    std::vector<std::string> exported;
    std::size_t start = 0;
    while (start < result.output.size()) {
        const std::size_t end = result.output.find('\n', start);
        const std::string line = result.output.substr(start, end - start);
        start = end == std::string::npos ? result.output.size() : end + 1;
        if (line.find(" T ") != std::string::npos) {
            exported.push_back(line.substr(line.rfind(' ') + 1));
        }
    }
    for (const std::string& name : exported) {
        EXPECT_TRUE(name.starts_with("SQL")) << name;
    }
    for (const char* name : {"SQLDriverConnect", "SQLDriverConnectW", "SQLExecDirectW",
                             "SQLGetDiagRecW", "SQLBindParameter", "SQLColumnsW"}) {
        EXPECT_NE(std::ranges::find(exported, name), exported.end()) << name;
    }
}

}  // namespace
}  // namespace talveron::odbc::test
