#pragma once

#include <string_view>

#include "sessions/SessionCore.h"
#include "talveron/engine/Statement.h"

namespace talveron::engine {

// Prepares the first SQL statement of `sql` on a session's connection,
// checked for the session's account; `rest` receives the text after it.
// nullopt when only blanks and comments are left.
std::optional<Statement> prepareFirstStatement(SessionCore& core, SessionAccess& access,
                                               const sqlite::Connection& db, std::string_view sql,
                                               std::string_view& rest);

// Prepares exactly one SQL statement. Text that holds a second statement is
// refused (SqlError) rather than running the first and dropping the rest.
// Each run of the statement is framed by the session's statement frame.
Statement prepareStatement(SessionCore& core, SessionAccess& access, const sqlite::Connection& db,
                           std::string_view sql);

}  // namespace talveron::engine
