/*
 * Converts cells to integer text and back by moving digits as characters, so no floating-point
 * rounding can alter a value. The date pair takes out or puts in the dashes after checking the day
 * against the calendar; the decimal pair shifts the point by a given number of places. A null
 * result means that the text lacks the expected form or range. The noValue marker also yields
 * null, so a caller has to deal with it first.
 */
#include "csv/CellFormats.h"

#include <algorithm>
#include <cstdint>

namespace csvconv {

namespace {

// False for empty text, so a sign with nothing after it is not taken for a number.
bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// REQUIRES: digits only, and few enough for an int; isDate() checks the digits first, and its
// callers pass at most four.
int number(std::string_view digits) {
    int value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

bool isDay(int year, int month, int day) {
    if (month < 1 || month > 12 || day < 1) return false;
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2024 and 2000 are leap years, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= lengths[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool isDate(std::string_view year, std::string_view month, std::string_view day) {
    return allDigits(year) && allDigits(month) && allDigits(day) && isDay(number(year), number(month), number(day));
}

}  // namespace

std::optional<std::string> dateAsInteger(std::string_view cell) {
    // The length is tested first, which keeps the two index reads in range.
    if (cell.size() != 10 || cell[4] != '-' || cell[7] != '-') return std::nullopt;
    if (!isDate(cell.substr(0, 4), cell.substr(5, 2), cell.substr(8, 2))) return std::nullopt;
    return std::string(cell.substr(0, 4)) + std::string(cell.substr(5, 2)) + std::string(cell.substr(8, 2));
}

std::optional<std::string> integerAsDate(std::string_view value) {
    if (value.size() != 8 || !isDate(value.substr(0, 4), value.substr(4, 2), value.substr(6, 2))) return std::nullopt;
    return std::string(value.substr(0, 4)) + '-' + std::string(value.substr(4, 2)) + '-' +
           std::string(value.substr(6, 2));
}

std::optional<std::string> decimalAsInteger(std::string_view cell, int places, int& placesFound) {
    placesFound = 0;
    const bool negative = !cell.empty() && cell[0] == '-';
    if (!cell.empty() && (cell[0] == '-' || cell[0] == '+')) cell.remove_prefix(1);
    const std::size_t point = cell.find('.');
    const std::string_view whole = cell.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : cell.substr(point + 1);
    // Either side of the point may be empty, but not both: ".5" and "5." pass, "." and "-" do not.
    if ((!whole.empty() && !allDigits(whole)) || (!fraction.empty() && !allDigits(fraction)) ||
        whole.size() + fraction.size() == 0)
        return std::nullopt;
    // Trailing zeros count as places: "1.500" with 2 places is refused and reports 3.
    if (fraction.size() > static_cast<std::size_t>(places)) {
        placesFound = static_cast<int>(fraction.size());
        return std::nullopt;
    }
    // Padding the fraction does the scaling: "9.7" with 2 places becomes "9" + "7" + "0", or 970.
    std::string digits = std::string(whole) + std::string(fraction) +
                         std::string(static_cast<std::size_t>(places) - fraction.size(), '0');
    // For all zeros the search finds nothing, and the minimum keeps the last digit: "000" becomes
    // "0".
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    // More than ten digits without leading zeros is past 32 bits, and stopping here keeps stoll()
    // from throwing.
    if (digits.size() > 10) return std::nullopt;
    const std::int64_t value = std::stoll(digits);
    // The negative range reaches one further than the positive one.
    if (value > (negative ? std::int64_t{2147483648} : std::int64_t{2147483647})) return std::nullopt;
    // A zero loses its sign, so "-0.00" is stored as "0".
    return (negative && digits != "0" ? "-" : "") + digits;
}

std::optional<std::string> integerAsDecimal(std::string_view value, int places) {
    const bool negative = !value.empty() && value[0] == '-';
    if (!value.empty() && (value[0] == '-' || value[0] == '+')) value.remove_prefix(1);
    if (!allDigits(value)) return std::nullopt;
    std::string digits(value);
    // Leaves at least one digit before the point: "5" with 2 places becomes "005", which splits
    // into "0" and "05".
    if (digits.size() <= static_cast<std::size_t>(places))
        digits.insert(0, static_cast<std::size_t>(places) + 1 - digits.size(), '0');
    std::string whole = digits.substr(0, digits.size() - static_cast<std::size_t>(places));
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
    std::string text = (negative ? "-" : "") + whole;
    if (places > 0) text += '.' + digits.substr(digits.size() - static_cast<std::size_t>(places));
    return text;
}

}  // namespace csvconv
