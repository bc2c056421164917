#pragma once

#include <string_view>

#include "Sqlite.h"
#include "talveron/engine/Statement.h"

namespace talveron::engine {

// Prepares exactly one SQL statement on a session's connection. Text that
// holds a second statement is refused (SqlError) rather than running the
// first and dropping the rest.
Statement prepareStatement(const sqlite::Connection& db, std::string_view sql);

}  // namespace talveron::engine
