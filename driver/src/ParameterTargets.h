#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talveron::odbc {

// Where the parameters of an "INSERT INTO table [(columns)] VALUES (...)"
// land: for each parameter in order, the position of the value it is (the
// column named there, or the table's column at that position), or nullopt
// when it is part of an expression. nullopt for any other statement.
struct InsertTargets {
    std::string table;
    std::vector<std::string> namedColumns;  // empty when the statement names none
    std::vector<std::optional<std::size_t>> parameterPositions;
};
std::optional<InsertTargets> insertTargets(std::string_view sql);

}  // namespace talveron::odbc
