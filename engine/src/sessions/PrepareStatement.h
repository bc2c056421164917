#pragma once

#include <string_view>

#include "base/Sqlite.h"
#include "permissions/SessionAccess.h"
#include "talveron/engine/Statement.h"

namespace talveron::engine {

// Prepares exactly one SQL statement on a session's connection, checked for
// the session's account. Text that holds a second statement is refused
// (SqlError) rather than running the first and dropping the rest. Each run of
// the statement is framed by the session's permission bookkeeping.
Statement prepareStatement(SessionAccess& access, const sqlite::Connection& db,
                           std::string_view sql);

}  // namespace talveron::engine
