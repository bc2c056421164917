#pragma once

#include <string>
#include <string_view>

namespace talveron::odbc {

// Rewrites the ODBC escape sequences of SQL text into the engine's SQL:
//   {d '...'}, {t '...'}, {ts '...'}, {guid '...'}  the literal itself (dates
//                              and times are stored as that text);
//   {fn name(...)}             the engine's function of that meaning (see the
//                              table in the source); other names are kept;
//   {oj ...}                   the outer join itself;
//   {escape 'c'}               an ESCAPE clause of LIKE.
// Quoted text, quoted names and comments are copied as they are. Escapes may
// nest. Throws DriverError: 42000 for an unknown or unterminated escape and
// for {call ...} (the engine has no procedures).
std::string translateEscapes(std::string_view sql);

// The escape functions translateEscapes rewrites, as SQLGetInfo bitmasks.
struct EscapeFunctionSupport {
    unsigned long string;
    unsigned long numeric;
    unsigned long timeDate;
    unsigned long system;
};
EscapeFunctionSupport escapeFunctionSupport();

}  // namespace talveron::odbc
