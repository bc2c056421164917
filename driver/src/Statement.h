#pragma once

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Bindings.h"
#include "Cursor.h"
#include "DataConversion.h"
#include "Handle.h"
#include "ParameterConversion.h"
#include "talveron/engine/Database.h"

namespace talveron::odbc {

class Connection;

// Statement attributes the application may set.
struct StatementAttributes {
    SQLULEN rowArraySize = 1;
    SQLULEN* rowsFetched = nullptr;
    SQLUSMALLINT* rowStatus = nullptr;
    ArrayLayout rowLayout;
    SQLULEN paramsetSize = 1;
    SQLULEN* paramsProcessed = nullptr;
    SQLUSMALLINT* paramStatus = nullptr;
    SQLUSMALLINT* paramOperation = nullptr;
    ArrayLayout paramLayout;
    // Seconds each execution or fetch may run, and wait for a lock; 0: no
    // limit, and the connection's lock wait.
    SQLULEN queryTimeout = 0;
    SQLULEN maxRows = 0;    // 0: all rows
    SQLULEN maxLength = 0;  // accepted; values are never cut on their own
    SQLULEN noScan = SQL_NOSCAN_OFF;
    SQLULEN retrieveData = SQL_RD_ON;
};

// An ODBC statement over its connection's engine session.
class Statement : public Handle {
public:
    static constexpr HandleKind kKind = HandleKind::Statement;

    explicit Statement(Connection& connection);
    ~Statement() override;

    Connection& connection() const noexcept { return m_connection; }
    SQLINTEGER odbcVersion() const override;

    // Prepares one SQL statement, replacing the earlier one.
    void prepare(std::string_view sql);
    // Runs the prepared statement for every parameter set; a query's rows
    // become the open result. SQL_NEED_DATA when a parameter is sent at
    // execution time (SQLParamData and SQLPutData go on from there).
    SQLRETURN execute();
    SQLRETURN paramData(SQLPOINTER* token);
    void putData(SQLPOINTER data, SQLLEN length);
    bool needsData() const noexcept { return m_dataAtExecution.has_value(); }

    // Opens a result the driver built (catalog functions).
    void openRows(std::vector<ColumnDescription> columns, std::vector<Row> rows);

    bool prepared() const noexcept { return m_prepared.has_value(); }
    int parameterCount() const;
    // What SQLDescribeParam reports for a 1-based parameter.
    struct ParameterDescription {
        SqlType type;
        SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
    };
    ParameterDescription describeParameter(SQLUSMALLINT number);
    SQLSMALLINT columnCount() const;
    // The description of a 1-based result column; throws 07009 out of range.
    const ColumnDescription& column(SQLUSMALLINT number) const;

    bool hasResult() const noexcept { return m_cursor != nullptr; }
    // Fetches the next rowset into the bound columns.
    SQLRETURN fetch();
    SQLRETURN getData(SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER buffer,
                      SQLLEN bufferLength, SQLLEN* indicator);
    void closeCursor();
    // Cancels a data-at-execution exchange; without one, nothing happens.
    void cancel();
    // Rows changed by the last statement that ran; -1 for a query.
    SQLLEN rowCount() const noexcept { return m_rowCount; }

    void bindColumn(SQLUSMALLINT column, const ColumnBinding& binding);
    void unbindColumns() { m_columnBindings.clear(); }
    void bindParameter(SQLUSMALLINT number, const ParameterBinding& binding);
    void resetParameters() { m_parameters.clear(); }

    StatementAttributes attributes;

private:
    // A parameter value sent with SQLParamData and SQLPutData.
    struct SentValue {
        std::size_t set = 0;  // the parameter set it belongs to
        int number = 0;       // the parameter
        std::string data;     // UTF-8 text or bytes, as collected
        bool null = false;
    };
    struct DataAtExecution {
        std::vector<SentValue> values;  // in the order they are asked for
        std::size_t current = 0;        // the one being sent
        bool started = false;           // SQLParamData has named the current one
    };

    void requirePrepared() const;
    void refuseOpenCursor() const;
    void checkColumn(SQLUSMALLINT column) const;
    const ParameterBinding& parameter(int number) const;
    // Where a bound parameter's value of parameter set `set` lies, and its length.
    const void* parameterData(const ParameterBinding& binding, std::size_t set,
                              SQLLEN& length) const;
    bool sentAtExecution(const ParameterBinding& binding, std::size_t set) const;
    bool setIgnored(std::size_t set) const;
    std::vector<SentValue> dataAtExecutionValues() const;
    void bindSet(std::size_t set);
    // The session's lock wait and statement time-out for this statement.
    void applyTimeouts();
    SQLRETURN run();
    SQLRETURN runSets();
    void fetchRow(std::size_t row, SQLRETURN& result);

    Connection& m_connection;
    std::optional<engine::Statement> m_prepared;
    std::string m_sql;
    std::unique_ptr<Cursor> m_cursor;
    std::optional<DataAtExecution> m_dataAtExecution;
    std::vector<ColumnBinding> m_columnBindings;  // by column number
    std::vector<ParameterBinding> m_parameters;   // by parameter number
    std::vector<ColumnDescription> m_preparedColumns;
    ResultWriter m_resultWriter;
    ParameterWriter m_parameterWriter;
    SQLLEN m_rowCount = -1;
    SQLULEN m_rowsDelivered = 0;
    bool m_onRow = false;
    // Where SQLGetData stands in the current row: successive calls on one
    // column return its value in parts, then SQL_NO_DATA.
    SQLUSMALLINT m_getDataColumn = 0;
    std::size_t m_getDataOffset = 0;
    bool m_getDataFinished = false;
};

}  // namespace talveron::odbc
