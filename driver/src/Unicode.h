#pragma once

#include <sql.h>

#include <string>
#include <string_view>

namespace talveron::odbc {

// UTF-16 as SQLWCHAR holds it under unixODBC (2 bytes per unit).
using WideString = std::basic_string<SQLWCHAR>;
using WideView = std::basic_string_view<SQLWCHAR>;

// Conversions between the engine's UTF-8 and UTF-16; what is not valid in the
// source becomes U+FFFD. They append to `out` so that callers can reuse it.
void appendUtf16(std::string_view utf8, WideString& out);
void appendUtf8(WideView utf16, std::string& out);

WideString toUtf16(std::string_view utf8);
std::string toUtf8(WideView utf16);

}  // namespace talveron::odbc
