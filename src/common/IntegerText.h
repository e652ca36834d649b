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

// The integer a text is the canonical decimal form of: digits without a leading
// zero, after a "-" for a value below zero, in the signed 32-bit range. Such a
// text is the one std::to_chars writes for its value, so it can be written
// again from the value; every other text (" 7", "+7", "007", "-0") gives none.
// Where it gives a value, readInt32 gives the same.
inline std::optional<std::int32_t> canonicalInt32(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    const std::string_view digits = text.substr(negative ? 1 : 0);
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    if (digits[0] == '0' && (digits.size() > 1 || negative)) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        const auto digit = static_cast<unsigned char>(c - '0');
        if (digit > 9) return std::nullopt;
        value = value * 10 + digit;
    }
    if (value > (negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1)) return std::nullopt;
    return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value));
}
