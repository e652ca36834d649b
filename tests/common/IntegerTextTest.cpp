/*
 * Checks the readers of 32-bit integers in two ways: a table with its answers written out, then
 * random texts whose answers come from plainRead, a slow reading kept simple enough to trust by
 * eye. The canonical reader's answer is derived from the same reading, by printing the number back
 * and comparing it with the text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "common/IntegerText.h"

namespace {

TEST(IntegerText, ReadsTheLeadingBaseTenIntegerWithinThirtyTwoBits) {
    struct Case {
        std::string_view text;
        // Empty when no digit follows the optional blanks and sign, or when the number is out of
        // range; it is not clamped.
        std::optional<std::int32_t> value;
    };
    const Case cases[] = {
        {"0", 0},
        {"7", 7},
        {"123456789", 123456789},
        {"999999999", 999999999},
        {"1234567890", 1234567890},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"-2147483648", INT32_MIN},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"000000000012", 12},
        {"12abc", 12},
        {"1:", 1},
        {"/", std::nullopt},
        {"9/", 9},
        {"99999999 ", 99999999},
        {" 7", 7},
        {"\t-3", -3},
        {"+5", 5},
        {"-0", 0},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readInt32(c.text), c.value) << '"' << c.text << '"';
}

// The rule read the plain way, byte by byte, for the readers (their fast paths
// for short digit runs, and the canonical reader) to agree with on every text.
std::optional<std::int32_t> plainRead(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    // One sign at most is taken, so "+-1" stops at the minus with no digits read.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t first = i;
    long long value = 0;
    // Stopping past 2^40 keeps value far from overflow however long the text is, and by then it is
    // out of range whatever digits follow. Leading zeros leave it at 0, so they can go on without
    // end.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && value <= 1LL << 40)
        value = value * 10 + (text[i++] - '0');
    if (i == first) return std::nullopt;
    // Negated before the range check, since -2147483648 fits while 2147483648 does not.
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

TEST(IntegerText, FastPathsAgreeWithThePlainReadingOnEveryKindOfText) {
    // Bytes next to the digits' range (and past 0x7F) as well as digits.
    const std::string alphabet = "0123456789012345678901234567890123456789/:+- \tx\x80\xff\x06\x2f\x3a";
    std::mt19937 random(17);
    for (int round = 0; round < 200000; ++round) {
        // Up to 12 characters, one more than "-2147483648" needs, and sometimes none.
        const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 12)(random);
        std::string text;
        // Mostly digits, so that long numbers come up too.
        const bool digitsOnly = round % 2 == 0;
        // Indexes 0 to 9 are the plain digits; the other rounds draw from the whole alphabet.
        for (std::size_t i = 0; i < size; ++i)
            text +=
                alphabet[std::uniform_int_distribution<std::size_t>(0, digitsOnly ? 9 : alphabet.size() - 1)(random)];
        const auto expected = plainRead(text);
        ASSERT_EQ(readInt32(text), expected) << '"' << text << '"';
        // "+5" reads as 5 but prints as "5", so it is not canonical.
        const bool canonical = expected && std::to_string(*expected) == text;
        ASSERT_EQ(canonicalInt32(text), canonical ? expected : std::nullopt) << '"' << text << '"';
    }
    // The exact limits are listed because random texts would hardly ever hit them.
    for (const char* text : {"0", "-1", "12345678", "-12345678", "99999999", "2147483647", "-2147483648"})
        EXPECT_EQ(canonicalInt32(text), plainRead(text)) << text;
    for (const char* text : {"-0", "00", "+1", " 1", "2147483648", "-2147483649", "1x", ""})
        EXPECT_EQ(canonicalInt32(text), std::nullopt) << text;
}

}  // namespace
