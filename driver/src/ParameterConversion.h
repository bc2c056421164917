#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <string_view>

#include "Bindings.h"
#include "Unicode.h"
#include "talveron/engine/Statement.h"

namespace talveron::odbc {

// Binds parameter values given in application buffers to an engine statement,
// converting each from its C type for its SQL type as ODBC's conversion
// tables say (see SqlTypes.h for how each SQL type is kept). The engine types
// values, not parameters: a number or binary value described as character
// data keeps its own kind, and the column it lands in converts it as the
// engine converts any value (a TEXT column stores a number as text). Errors are
// thrown as DriverError: 22018 (not a number), 22003 (out of range or more
// digits than kept exactly), 22007/22008 (dates), 07006 (a conversion the
// tables do not allow), HY003/HY004 (unknown C or SQL type). Scratch buffers
// are kept for reuse.
class ParameterWriter {
public:
    // Binds one value: `data` points to the C value, `length` is its length
    // in bytes (or SQL_NTS for character data), SQL_NULL_DATA for NULL.
    void bind(engine::Statement& statement, int index, const ParameterBinding& binding,
              const void* data, SQLLEN length);
    // Binds character or binary data collected from SQLPutData, in the bytes
    // of the parameter's C type.
    void bindCollected(engine::Statement& statement, int index, const ParameterBinding& binding,
                       std::string_view data);

private:
    void bindText(engine::Statement& statement, int index, SQLSMALLINT sqlType,
                  std::string_view text);
    void bindBytes(engine::Statement& statement, int index, SQLSMALLINT sqlType,
                   std::string_view bytes);
    void bindInteger(engine::Statement& statement, int index, SQLSMALLINT sqlType,
                     std::int64_t value);
    void bindReal(engine::Statement& statement, int index, SQLSMALLINT sqlType, double value);

    std::string m_text;       // numbers and dates as stored
    std::string m_converted;  // UTF-16 parameters as UTF-8
};

// The length in units of a NUL-terminated UTF-16 value at any address.
std::size_t utf16Units(const void* data);

// Appends the UTF-16 value at `data` of `length` bytes (or SQL_NTS) as UTF-8,
// wherever it lies: row-wise binding may leave it at an odd address.
void appendUtf8Value(const void* data, SQLLEN length, std::string& out);

// Refuses an SQL type that ODBC does not define or the driver does not take
// (HY004).
void checkParameterSqlType(SQLSMALLINT sqlType);

}  // namespace talveron::odbc
