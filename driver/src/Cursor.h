#pragma once

#include <sql.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "DataConversion.h"
#include "SqlTypes.h"
#include "talveron/engine/Database.h"

namespace talveron::odbc {

// A result column as SQLDescribeCol and SQLColAttribute report it.
struct ColumnDescription {
    std::string name;
    std::string table;       // the base table ("" for an expression)
    std::string baseColumn;  // the base column ("" for an expression)
    SqlType type;
    SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
};

// The open result of a statement: its columns and a position on its rows.
class Cursor {
public:
    virtual ~Cursor() = default;
    const std::vector<ColumnDescription>& columns() const noexcept { return m_columns; }
    // Moves to the next row; false after the last one.
    virtual bool next() = 0;
    // A value of the current row (0-based column).
    virtual Cell cell(std::size_t column) const = 0;

protected:
    std::vector<ColumnDescription> m_columns;
};

// The rows of a running engine statement, stepped as they are fetched. The
// first row is read when the cursor opens, so that errors surface at execute
// and expressions get their type from their first value.
class QueryCursor final : public Cursor {
public:
    QueryCursor(engine::Database& database, engine::Statement& statement);
    ~QueryCursor() override;  // rewinds the statement: its locks are let go

    bool next() override;
    Cell cell(std::size_t column) const override;

    // Describes the columns of a prepared statement that has not run.
    static std::vector<ColumnDescription> describe(engine::Database& database,
                                                   const engine::Statement& statement, bool hasRow);

private:
    engine::Statement& m_statement;
    bool m_firstPending = false;  // the row read at opening is not yet fetched
    bool m_finished = false;
};

// A value of a result the driver builds itself (catalog functions).
using RowValue = std::variant<std::monostate, std::int64_t, std::string>;
using Row = std::vector<RowValue>;

// A result held in memory: the small answers of catalog functions.
class RowsCursor final : public Cursor {
public:
    RowsCursor(std::vector<ColumnDescription> columns, std::vector<Row> rows);
    bool next() override;
    Cell cell(std::size_t column) const override;

private:
    std::vector<Row> m_rows;
    std::optional<std::size_t> m_current;
};

// A column of a catalog result: character data, or a SMALLINT or INTEGER.
ColumnDescription textColumn(std::string name, SQLSMALLINT nullable = SQL_NULLABLE);
ColumnDescription numberColumn(std::string name, SQLSMALLINT sqlType = SQL_SMALLINT,
                               SQLSMALLINT nullable = SQL_NULLABLE);

}  // namespace talveron::odbc
