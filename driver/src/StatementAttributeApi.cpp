// SQLSetStmtAttr and SQLGetStmtAttr: block cursors, arrays of parameter sets
// and the statement's limits.

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cstdint>

#include "Call.h"
#include "Statement.h"
#include "Text.h"

using namespace talveron::odbc;

namespace {

SQLULEN numberOf(SQLPOINTER value) {
    return static_cast<SQLULEN>(reinterpret_cast<std::uintptr_t>(value));
}

// An attribute the cursor cannot change: its one value is taken, another is
// replaced by it with 01S02.
SQLRETURN onlyValue(Statement& statement, SQLULEN requested, SQLULEN supported) {
    if (requested == supported) {
        return SQL_SUCCESS;
    }
    statement.diagnostics().add("01S02",
                                "Option value changed: the cursor is forward-only "
                                "and read-only.");
    return SQL_SUCCESS_WITH_INFO;
}

SQLRETURN setAttribute(Statement& statement, SQLINTEGER attribute, SQLPOINTER value) {
    StatementAttributes& attributes = statement.attributes;
    const SQLULEN number = numberOf(value);
    switch (attribute) {
        case SQL_ATTR_ROW_ARRAY_SIZE:
        case SQL_ROWSET_SIZE:
        case SQL_ATTR_PARAMSET_SIZE:
            if (number == 0) {
                throw DriverError("HY024", "Invalid attribute value: the size must be at least 1.");
            }
            (attribute == SQL_ATTR_PARAMSET_SIZE ? attributes.paramsetSize
                                                 : attributes.rowArraySize) = number;
            return SQL_SUCCESS;
        case SQL_ATTR_ROWS_FETCHED_PTR:
            attributes.rowsFetched = static_cast<SQLULEN*>(value);
            return SQL_SUCCESS;
        case SQL_ATTR_ROW_STATUS_PTR:
            attributes.rowStatus = static_cast<SQLUSMALLINT*>(value);
            return SQL_SUCCESS;
        case SQL_ATTR_ROW_BIND_TYPE:
            attributes.rowLayout.bindType = number;
            return SQL_SUCCESS;
        case SQL_ATTR_ROW_BIND_OFFSET_PTR:
            attributes.rowLayout.bindOffset = static_cast<SQLLEN*>(value);
            return SQL_SUCCESS;
        case SQL_ATTR_PARAMS_PROCESSED_PTR:
            attributes.paramsProcessed = static_cast<SQLULEN*>(value);
            return SQL_SUCCESS;
        case SQL_ATTR_PARAM_STATUS_PTR:
            attributes.paramStatus = static_cast<SQLUSMALLINT*>(value);
            return SQL_SUCCESS;
        case SQL_ATTR_PARAM_OPERATION_PTR:
            attributes.paramOperation = static_cast<SQLUSMALLINT*>(value);
            return SQL_SUCCESS;
        case SQL_ATTR_PARAM_BIND_TYPE:
            attributes.paramLayout.bindType = number;
            return SQL_SUCCESS;
        case SQL_ATTR_PARAM_BIND_OFFSET_PTR:
            attributes.paramLayout.bindOffset = static_cast<SQLLEN*>(value);
            return SQL_SUCCESS;
        case SQL_ATTR_QUERY_TIMEOUT:
            attributes.queryTimeout = number;
            return SQL_SUCCESS;
        case SQL_ATTR_MAX_ROWS:
            attributes.maxRows = number;
            return SQL_SUCCESS;
        case SQL_ATTR_MAX_LENGTH:
            attributes.maxLength = number;
            return SQL_SUCCESS;
        case SQL_ATTR_NOSCAN:
            attributes.noScan = number;
            return SQL_SUCCESS;
        case SQL_ATTR_RETRIEVE_DATA:
            attributes.retrieveData = number;
            return SQL_SUCCESS;
        case SQL_ATTR_CURSOR_TYPE:
            return onlyValue(statement, number, SQL_CURSOR_FORWARD_ONLY);
        case SQL_ATTR_CONCURRENCY:
            return onlyValue(statement, number, SQL_CONCUR_READ_ONLY);
        case SQL_ATTR_CURSOR_SCROLLABLE:
            return onlyValue(statement, number, SQL_NONSCROLLABLE);
        case SQL_ATTR_CURSOR_SENSITIVITY:
            return onlyValue(statement, number, SQL_INSENSITIVE);
        case SQL_ATTR_USE_BOOKMARKS:
        case SQL_ATTR_ASYNC_ENABLE:
        case SQL_ATTR_ENABLE_AUTO_IPD:
        case SQL_ATTR_METADATA_ID:
            if (number != SQL_FALSE) {
                throw DriverError("HYC00",
                                  "Optional feature not implemented: statement "
                                  "attribute " +
                                      std::to_string(attribute) + ".");
            }
            return SQL_SUCCESS;
        default:
            throw DriverError("HY092", "Invalid attribute or option identifier: " +
                                           std::to_string(attribute) + ".");
    }
}

SQLRETURN getAttribute(Statement& statement, SQLINTEGER attribute, SQLPOINTER value,
                       SQLINTEGER* length) {
    const StatementAttributes& attributes = statement.attributes;
    auto pointer = [&](const void* stored) {
        return writeValue(const_cast<void*>(stored), value, length);
    };
    switch (attribute) {
        case SQL_ATTR_ROW_ARRAY_SIZE:
        case SQL_ROWSET_SIZE:
            return writeValue(attributes.rowArraySize, value, length);
        case SQL_ATTR_PARAMSET_SIZE:
            return writeValue(attributes.paramsetSize, value, length);
        case SQL_ATTR_ROWS_FETCHED_PTR:
            return pointer(attributes.rowsFetched);
        case SQL_ATTR_ROW_STATUS_PTR:
            return pointer(attributes.rowStatus);
        case SQL_ATTR_ROW_BIND_TYPE:
            return writeValue(attributes.rowLayout.bindType, value, length);
        case SQL_ATTR_ROW_BIND_OFFSET_PTR:
            return pointer(attributes.rowLayout.bindOffset);
        case SQL_ATTR_PARAMS_PROCESSED_PTR:
            return pointer(attributes.paramsProcessed);
        case SQL_ATTR_PARAM_STATUS_PTR:
            return pointer(attributes.paramStatus);
        case SQL_ATTR_PARAM_OPERATION_PTR:
            return pointer(attributes.paramOperation);
        case SQL_ATTR_PARAM_BIND_TYPE:
            return writeValue(attributes.paramLayout.bindType, value, length);
        case SQL_ATTR_PARAM_BIND_OFFSET_PTR:
            return pointer(attributes.paramLayout.bindOffset);
        case SQL_ATTR_QUERY_TIMEOUT:
            return writeValue(attributes.queryTimeout, value, length);
        case SQL_ATTR_MAX_ROWS:
            return writeValue(attributes.maxRows, value, length);
        case SQL_ATTR_MAX_LENGTH:
            return writeValue(attributes.maxLength, value, length);
        case SQL_ATTR_NOSCAN:
            return writeValue(attributes.noScan, value, length);
        case SQL_ATTR_RETRIEVE_DATA:
            return writeValue(attributes.retrieveData, value, length);
        case SQL_ATTR_CURSOR_TYPE:
            return writeValue(SQLULEN{SQL_CURSOR_FORWARD_ONLY}, value, length);
        case SQL_ATTR_CONCURRENCY:
            return writeValue(SQLULEN{SQL_CONCUR_READ_ONLY}, value, length);
        case SQL_ATTR_CURSOR_SCROLLABLE:
            return writeValue(SQLULEN{SQL_NONSCROLLABLE}, value, length);
        case SQL_ATTR_CURSOR_SENSITIVITY:
            return writeValue(SQLULEN{SQL_INSENSITIVE}, value, length);
        case SQL_ATTR_USE_BOOKMARKS:
        case SQL_ATTR_ASYNC_ENABLE:
        case SQL_ATTR_ENABLE_AUTO_IPD:
        case SQL_ATTR_METADATA_ID:
            return writeValue(SQLULEN{SQL_FALSE}, value, length);
        case SQL_ATTR_ROW_NUMBER:
            return writeValue(SQLULEN{0}, value, length);
        default:
            throw DriverError("HY092", "Invalid attribute or option identifier: " +
                                           std::to_string(attribute) + ".");
    }
}

}  // namespace

extern "C" {

// Statement attributes hold numbers and pointers only, so the ANSI and
// Unicode forms are the same.
SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                 SQLINTEGER /*StringLength*/) {
    return callOn<Statement>(StatementHandle, [&](Statement& statement) {
        return setAttribute(statement, Attribute, Value);
    });
}

SQLRETURN SQL_API SQLSetStmtAttrW(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                  SQLINTEGER /*StringLength*/) {
    return callOn<Statement>(StatementHandle, [&](Statement& statement) {
        return setAttribute(statement, Attribute, Value);
    });
}

SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                 SQLINTEGER /*BufferLength*/, SQLINTEGER* StringLength) {
    return callOn<Statement>(StatementHandle, [&](Statement& statement) {
        return getAttribute(statement, Attribute, Value, StringLength);
    });
}

SQLRETURN SQL_API SQLGetStmtAttrW(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                  SQLINTEGER /*BufferLength*/, SQLINTEGER* StringLength) {
    return callOn<Statement>(StatementHandle, [&](Statement& statement) {
        return getAttribute(statement, Attribute, Value, StringLength);
    });
}

}  // extern "C"
