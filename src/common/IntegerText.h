#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The integer a text reads as, in the ordering comparisons of conditions and in
// sorting and grouping. Base 10: leading white space, an optional sign, then
// the digits up to the first other character ("12abc" reads 12). No digit, or a
// number outside the signed 32-bit range, gives no value.
inline std::optional<std::int32_t> readInt32(std::string_view text) {
    // The common case first: one to nine digits alone, which cannot overflow,
    // read without a branch per digit.
    if (!text.empty() && text.size() <= 9) {
        std::uint32_t value = 0;  // unsigned: wraps harmlessly on a non-digit
        bool digitsOnly = true;
        for (const char c : text) {
            const auto digit = static_cast<unsigned char>(c - '0');
            digitsOnly &= digit <= 9;
            value = value * 10 + digit;
        }
        if (digitsOnly) return static_cast<std::int32_t>(value);
    }
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t digits = i;
    std::int64_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i++] - '0');
        if (value > std::int64_t{INT32_MAX} + 1) return std::nullopt;
    }
    if (i == digits) return std::nullopt;
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}
