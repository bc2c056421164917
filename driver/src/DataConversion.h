#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "SqlTypes.h"
#include "Unicode.h"
#include "talveron/engine/Statement.h"

namespace talveron::odbc {

// One value of the current row, viewed where it lies (no copy).
struct Cell {
    engine::ValueType type = engine::ValueType::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string_view bytes;  // text (UTF-8) or blob
};

// What became of writing one value into an application buffer.
struct Conversion {
    enum class Status {
        Done,                  // the whole (remaining) value was written
        Truncated,             // character or binary data cut to the buffer: 01004
        FractionalTruncation,  // a number or time lost its fraction: 01S07
    };
    Status status = Status::Done;
    // Of character or binary data written in parts: how far the next part
    // starts (bytes, or UTF-16 units for SQL_C_WCHAR).
    std::size_t nextOffset = 0;
};

// Refuses a C type that ODBC does not define or the driver cannot write
// (HY003).
void checkTargetType(SQLSMALLINT cType);
// Whether a C type is returned in parts by successive SQLGetData calls.
bool isPartialType(SQLSMALLINT cType);

// Writes values of result columns into application buffers as ODBC's
// conversion tables say, with their SQLSTATEs thrown as DriverError: 01004
// and 01S07 are reported in the result; 22003 (out of range), 22018 (not a
// number or date), 22002 (NULL without an indicator) and 07006 (a
// conversion the tables do not allow) are thrown. It keeps scratch buffers,
// so that writing a value allocates nothing once they have grown.
class ResultWriter {
public:
    // Writes `cell` of a column of `column`'s type as the C type, from
    // `offset` on (see Conversion::nextOffset). SQL_C_DEFAULT means the
    // column's default C type.
    Conversion write(const Cell& cell, const SqlType& column, SQLSMALLINT cType, SQLPOINTER buffer,
                     SQLLEN bufferLength, SQLLEN* indicator, std::size_t offset = 0);

private:
    Conversion writeCharacters(const Cell& cell, const SqlType& column, bool wide,
                               SQLPOINTER buffer, SQLLEN bufferLength, SQLLEN* indicator,
                               std::size_t offset);
    Conversion writeBinary(const Cell& cell, SQLPOINTER buffer, SQLLEN bufferLength,
                           SQLLEN* indicator, std::size_t offset);
    // The text form of a value into m_text.
    std::string_view textOf(const Cell& cell, const SqlType& column);

    std::string m_text;
    WideString m_wide;
};

}  // namespace talveron::odbc
