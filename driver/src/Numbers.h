#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talveron::odbc {

// A number read from text: exact when it is a whole number that fits 64 bits.
struct Number {
    bool integral = false;
    std::int64_t integer = 0;
    double real = 0;
    int significantDigits = 0;  // of a decimal literal
};

// The text without white space around it.
std::string_view trimSpaces(std::string_view text);

// Reads a decimal or exponent literal, blanks around it allowed; nullopt for
// anything else.
std::optional<Number> parseNumber(std::string_view text);

// The plain decimal text of a number literal: no exponent, no "+", no
// leading zeros, no trailing zeros after the point ("-0012.500" gives
// "-12.5", "1E3" gives "1000"). nullopt for text that is not a number.
std::optional<std::string> plainDecimal(std::string_view text);
// Pads the fraction of a plain decimal with zeros to `scale` digits.
void padScale(std::string& decimal, int scale);

// Writes numbers as text without allocating: the shortest text that reads
// back as the same double, or a fixed number of decimals.
void appendInteger(std::int64_t value, std::string& out);
void appendReal(double value, std::string& out);
void appendFixed(double value, int decimals, std::string& out);
// An integer with a decimal point and `decimals` zeros.
void appendScaled(std::int64_t value, int decimals, std::string& out);

}  // namespace talveron::odbc
