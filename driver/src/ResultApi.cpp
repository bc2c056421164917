// Entry points that describe result columns and read rows.

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <string>
#include <variant>

#include "Call.h"
#include "Statement.h"
#include "Text.h"

using namespace talveron::odbc;

namespace {

using AttributeValue = std::variant<std::string, SQLLEN>;

std::string literalQuote(SQLSMALLINT sqlType) {
    switch (classOf(sqlType)) {
        case TypeClass::Character:
        case TypeClass::Date:
        case TypeClass::Time:
        case TypeClass::Timestamp:
            return "'";
        case TypeClass::Binary:
            return "X'";
        default:
            return "";
    }
}

AttributeValue columnAttribute(const Statement& statement, SQLUSMALLINT column,
                               SQLUSMALLINT field) {
    if (field == SQL_DESC_COUNT || field == SQL_COLUMN_COUNT) {
        return SQLLEN{statement.columnCount()};
    }
    const ColumnDescription& description = statement.column(column);
    const SqlType& type = description.type;
    const TypeClass typeClass = classOf(type.type);
    switch (field) {
        case SQL_DESC_NAME:
        case SQL_DESC_LABEL:
        case SQL_COLUMN_NAME:
            return description.name;
        case SQL_DESC_BASE_COLUMN_NAME:
            return description.baseColumn;
        case SQL_DESC_TABLE_NAME:
        case SQL_DESC_BASE_TABLE_NAME:
            return description.table;
        case SQL_DESC_SCHEMA_NAME:
        case SQL_DESC_CATALOG_NAME:
            return std::string();
        case SQL_DESC_TYPE_NAME:
        case SQL_DESC_LOCAL_TYPE_NAME:
            return type.name;
        case SQL_DESC_LITERAL_PREFIX:
            return literalQuote(type.type);
        case SQL_DESC_LITERAL_SUFFIX:
            return literalQuote(type.type).empty() ? std::string() : std::string("'");
        case SQL_DESC_CONCISE_TYPE:
            return SQLLEN{type.type};
        case SQL_DESC_TYPE:
            return SQLLEN{verboseType(type.type)};
        case SQL_DESC_DATETIME_INTERVAL_CODE:
            return SQLLEN{dateTimeSubcode(type.type)};
        case SQL_DESC_LENGTH:
        case SQL_COLUMN_LENGTH:
        case SQL_COLUMN_PRECISION:
            return static_cast<SQLLEN>(type.size);
        case SQL_DESC_PRECISION:
            return typeClass == TypeClass::Timestamp ? SQLLEN{type.digits}
                                                     : static_cast<SQLLEN>(type.size);
        case SQL_DESC_OCTET_LENGTH:
            return octetLength(type);
        case SQL_DESC_DISPLAY_SIZE:
            return displaySize(type);
        case SQL_DESC_SCALE:
        case SQL_COLUMN_SCALE:
            return SQLLEN{type.digits};
        case SQL_DESC_NUM_PREC_RADIX:
            return SQLLEN{radixOf(type.type)};
        case SQL_DESC_NULLABLE:
        case SQL_COLUMN_NULLABLE:
            return SQLLEN{description.nullable};
        case SQL_DESC_UNNAMED:
            return SQLLEN{description.name.empty() ? SQL_UNNAMED : SQL_NAMED};
        case SQL_DESC_UNSIGNED:
            return SQLLEN{typeClass == TypeClass::Integer || typeClass == TypeClass::Exact ||
                                  typeClass == TypeClass::Approximate
                              ? SQL_FALSE
                              : SQL_TRUE};
        case SQL_DESC_CASE_SENSITIVE:
            return SQLLEN{typeClass == TypeClass::Character ? SQL_TRUE : SQL_FALSE};
        case SQL_DESC_FIXED_PREC_SCALE:
        case SQL_DESC_AUTO_UNIQUE_VALUE:
            return SQLLEN{SQL_FALSE};
        case SQL_DESC_UPDATABLE:
            return SQLLEN{SQL_ATTR_READWRITE_UNKNOWN};
        case SQL_DESC_SEARCHABLE:
            return SQLLEN{typeClass == TypeClass::Character || typeClass == TypeClass::Binary
                              ? SQL_PRED_SEARCHABLE
                              : SQL_PRED_BASIC};
        default:
            throw DriverError(
                "HY091", "Invalid descriptor field identifier: " + std::to_string(field) + ".");
    }
}

template <class Char>
SQLRETURN describeCol(SQLHSTMT handle, SQLUSMALLINT column, Char* name, SQLSMALLINT capacity,
                      SQLSMALLINT* nameLength, SQLSMALLINT* dataType, SQLULEN* columnSize,
                      SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable) {
    return callOn<Statement>(handle, [&](Statement& statement) -> SQLRETURN {
        checkBufferLength(capacity);
        const ColumnDescription& description = statement.column(column);
        if (dataType != nullptr) {
            *dataType = description.type.type;
        }
        if (columnSize != nullptr) {
            *columnSize = description.type.size;
        }
        if (decimalDigits != nullptr) {
            *decimalDigits = description.type.digits;
        }
        if (nullable != nullptr) {
            *nullable = description.nullable;
        }
        return writeText(statement.diagnostics(), description.name, name, capacity, nameLength,
                         formOf<Char>());
    });
}

template <class Char>
SQLRETURN colAttribute(SQLHSTMT handle, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                       SQLSMALLINT capacity, SQLSMALLINT* length, SQLLEN* number) {
    return callOn<Statement>(handle, [&](Statement& statement) -> SQLRETURN {
        const AttributeValue value = columnAttribute(statement, column, field);
        if (const auto* string = std::get_if<std::string>(&value)) {
            return writeText(statement.diagnostics(), *string, text, capacity, length,
                             byteFormOf<Char>());
        }
        if (number != nullptr) {
            *number = std::get<SQLLEN>(value);
        }
        return SQL_SUCCESS;
    });
}

}  // namespace

extern "C" {

SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                 SQLCHAR* ColumnName, SQLSMALLINT BufferLength,
                                 SQLSMALLINT* NameLength, SQLSMALLINT* DataType,
                                 SQLULEN* ColumnSize, SQLSMALLINT* DecimalDigits,
                                 SQLSMALLINT* Nullable) {
    return describeCol(StatementHandle, ColumnNumber, ColumnName, BufferLength, NameLength,
                       DataType, ColumnSize, DecimalDigits, Nullable);
}

SQLRETURN SQL_API SQLDescribeColW(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                  SQLWCHAR* ColumnName, SQLSMALLINT BufferLength,
                                  SQLSMALLINT* NameLength, SQLSMALLINT* DataType,
                                  SQLULEN* ColumnSize, SQLSMALLINT* DecimalDigits,
                                  SQLSMALLINT* Nullable) {
    return describeCol(StatementHandle, ColumnNumber, ColumnName, BufferLength, NameLength,
                       DataType, ColumnSize, DecimalDigits, Nullable);
}

SQLRETURN SQL_API SQLColAttribute(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                  SQLUSMALLINT FieldIdentifier, SQLPOINTER CharacterAttribute,
                                  SQLSMALLINT BufferLength, SQLSMALLINT* StringLength,
                                  SQLLEN* NumericAttribute) {
    return colAttribute<SQLCHAR>(StatementHandle, ColumnNumber, FieldIdentifier, CharacterAttribute,
                                 BufferLength, StringLength, NumericAttribute);
}

SQLRETURN SQL_API SQLColAttributeW(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                   SQLUSMALLINT FieldIdentifier, SQLPOINTER CharacterAttribute,
                                   SQLSMALLINT BufferLength, SQLSMALLINT* StringLength,
                                   SQLLEN* NumericAttribute) {
    return colAttribute<SQLWCHAR>(StatementHandle, ColumnNumber, FieldIdentifier,
                                  CharacterAttribute, BufferLength, StringLength, NumericAttribute);
}

SQLRETURN SQL_API SQLBindCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                             SQLSMALLINT TargetType, SQLPOINTER TargetValue, SQLLEN BufferLength,
                             SQLLEN* StrLen_or_Ind) {
    return callOn<Statement>(StatementHandle, [&](Statement& statement) -> SQLRETURN {
        statement.bindColumn(ColumnNumber,
                             ColumnBinding{TargetType, TargetValue, BufferLength, StrLen_or_Ind});
        return SQL_SUCCESS;
    });
}

SQLRETURN SQL_API SQLFetch(SQLHSTMT StatementHandle) {
    return callOn<Statement>(StatementHandle,
                             [&](Statement& statement) -> SQLRETURN { return statement.fetch(); });
}

SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT StatementHandle, SQLSMALLINT FetchOrientation,
                                 SQLLEN /*FetchOffset*/) {
    return callOn<Statement>(StatementHandle, [&](Statement& statement) -> SQLRETURN {
        if (FetchOrientation != SQL_FETCH_NEXT) {
            throw DriverError("HY106", "Fetch type out of range: the cursor is forward-only.");
        }
        return statement.fetch();
    });
}

SQLRETURN SQL_API SQLGetData(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                             SQLSMALLINT TargetType, SQLPOINTER TargetValue, SQLLEN BufferLength,
                             SQLLEN* StrLen_or_Ind) {
    return callOn<Statement>(StatementHandle, [&](Statement& statement) -> SQLRETURN {
        return statement.getData(ColumnNumber, TargetType, TargetValue, BufferLength,
                                 StrLen_or_Ind);
    });
}

}  // extern "C"
