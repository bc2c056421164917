#pragma once

#include <sql.h>
#include <sqlext.h>

#include <optional>
#include <string>
#include <string_view>

namespace talveron::odbc {

// A date, a time or both, as the engine stores them in text (see SqlTypes.h).
struct DateTime {
    bool hasDate = false;
    bool hasTime = false;
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    SQLUINTEGER fraction = 0;  // nanoseconds
};

// Reads "YYYY-MM-DD", "HH:MM:SS[.f]" or "YYYY-MM-DD HH:MM:SS[.f]" (a "T" may
// separate date and time). nullopt when the text has none of these forms;
// throws DriverError 22008 for a form whose fields are out of range.
std::optional<DateTime> parseDateTime(std::string_view text);
// Throws 22008 when a field is out of range (month 13, 31 April, hour 24).
void checkDateTime(const DateTime& value);

// The engine's text of a date, time or timestamp.
std::string formatDateTime(const DateTime& value);

DateTime fromStruct(const SQL_DATE_STRUCT& date);
DateTime fromStruct(const SQL_TIME_STRUCT& time);
DateTime fromStruct(const SQL_TIMESTAMP_STRUCT& timestamp);

}  // namespace talveron::odbc
