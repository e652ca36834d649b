#pragma once

#include <optional>
#include <string>
#include <string_view>

// Cells that a CSV file writes in a form the console cannot order, stored as
// INTEGER values that it can, and written back: ISO dates (2024-03-01 as
// 20240301) and decimals with a fixed number of places (9.75 with 2 places as
// 975). An empty cell is stored as `noValue`, which no ordering comparison
// satisfies, since an INTEGER value cannot be empty in a statement.
namespace csvconv {

inline constexpr std::string_view noValue = "-";

// YYYY-MM-DD, a real day of the Gregorian calendar, as YYYYMMDD; null for
// anything else.
std::optional<std::string> dateAsInteger(std::string_view cell);
// YYYYMMDD back as YYYY-MM-DD; null when the value is not eight digits of a day.
std::optional<std::string> integerAsDate(std::string_view value);

// A decimal (an optional sign, digits, a point and at most `places` digits)
// scaled by 10^places, as an integer without leading zeros: "9.7" with 2
// places is "970", "-0.05" is "-5". Null when the cell is no such decimal or
// the integer is past 32 bits; `placesFound` then tells the places the cell
// has when it is a decimal with more.
std::optional<std::string> decimalAsInteger(std::string_view cell, int places, int& placesFound);
// An integer value back as a decimal with exactly `places` places ("975" is
// "9.75", "-5" is "-0.05"); null when the value is not an optional sign and
// digits.
std::optional<std::string> integerAsDecimal(std::string_view value, int places);

}  // namespace csvconv
