#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace talveron::engine {

// A column of a table as it was declared.
struct ColumnInfo {
    std::string name;
    std::string declaredType;  // as written in CREATE TABLE ("" when none)
    bool nullable = true;
    std::string defaultValue;  // the default's SQL text ("" when none)
    bool hasDefault = false;
    int position = 0;            // 1-based
    int primaryKeyPosition = 0;  // 1-based within the primary key, 0 when not in it
};

// One column pair of a foreign key of `table` that references `referencedTable`.
struct ForeignKeyColumn {
    std::string table;
    std::string column;
    std::string referencedTable;
    std::string referencedColumn;  // "" when the key names the referenced primary key
    int keyId = 0;                 // which of the table's foreign keys
    int sequence = 1;              // 1-based position within the key
    std::string onUpdate;          // "NO ACTION", "CASCADE", "SET NULL", ...
    std::string onDelete;
};

// A row whose foreign key names no row of the referenced table.
struct ForeignKeyViolation {
    std::string table;
    std::int64_t rowid = 0;
    std::string referencedTable;
    int keyId = 0;  // which of the table's foreign keys, as ForeignKeyColumn::keyId
};

// An index of a table, with its columns in order ("" for an expression).
struct IndexInfo {
    std::string name;
    bool unique = false;
    bool primaryKey = false;  // the index that backs the primary key
    std::vector<std::string> columns;
};

}  // namespace talveron::engine
