#pragma once

#include <cmath>
#include <cstdlib>
#include <ios>
#include <locale>
#include <sstream>
#include <string>

// The shortest decimal text, in fixed notation, that reads back as the value:
// the text std::to_chars(first, last, value, std::chars_format::fixed) writes.
// For a C++ library without the floating-point to_chars (the one of the
// WebAssembly build). The fewest significant digits that read back are those
// of the shortest correctly rounded scientific text that does; they are then
// laid out without an exponent. An integer that would need zeros after those
// digits is written with its exact digits instead, as to_chars writes it.
inline std::string shortestFixed(double value) {
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    std::ostringstream formatted;
    formatted.imbue(std::locale::classic());
    std::string text;
    for (int precision = 0; precision <= 17; ++precision) {
        formatted.str({});
        formatted << std::scientific;
        formatted.precision(precision);
        formatted << value;
        text = formatted.str();
        if (std::strtod(text.c_str(), nullptr) == value) break;
    }
    // text: [-]d[.ddd]e(+|-)xx
    const std::size_t e = text.find('e');
    const int exponent = std::atoi(text.c_str() + e + 1);
    const bool negative = text[0] == '-';
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < e; ++i) {
        if (text[i] != '.') digits += text[i];
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string fixed = negative ? "-" : "";
    if (exponent < 0) {
        fixed += "0.";
        fixed.append(static_cast<std::size_t>(-exponent - 1), '0');
        fixed += digits;
        return fixed;
    }
    const auto whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole) {
        // An integer: its exact digits, as few as the padded shortest ones or fewer.
        formatted.str({});
        formatted << std::fixed;
        formatted.precision(0);
        formatted << value;
        return formatted.str();
    }
    fixed.append(digits, 0, whole);
    fixed += '.';
    fixed.append(digits, whole, std::string::npos);
    return fixed;
}
