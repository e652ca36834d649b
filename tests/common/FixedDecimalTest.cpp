/*
 * Checks shortestFixed against the standard library's shortest fixed notation, comparing the
 * written text rather than the numbers, so a lost minus sign on -0.0 shows and NaN can be compared
 * at all. A hand-picked table covers the extremes, then quotients from small and large sums cover
 * fractions that rarely end.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/FixedDecimal.h"

namespace {

std::string libraryFixed(double value) {
    // Room for the longest fixed text: 5e-324 alone takes 326 characters, "0.", 323 zeros and the
    // 5. to_chars writes no terminating zero, so written.ptr marks the end.
    char text[400];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return std::string(text, written.ptr);
}

// The fallback for libraries without the floating-point to_chars must write
// the same bytes as the library's own, here where both exist.
TEST(FixedDecimal, WritesWhatToCharsWritesForATableOfValues) {
    const std::vector<double> values = {
        0.0,
        -0.0,
        1.0,
        -1.0,
        0.5,
        2.5,
        10.0,
        100.0,
        1.0 / 3,
        2.0 / 3,
        -7.0 / 3,
        0.1,
        0.2,
        0.3,
        1e-7,
        1.5e-10,
        123456789.125,
        2147483647.0,
        -2147483648.0,
        2147483647.5,
        1073741823.75,
        9007199254740993.0,
        1e15,
        1e16,
        1e21,
        1e22,
        1e23,
        123e40,
        5e-324,
        std::numeric_limits<double>::min(),
        std::numeric_limits<double>::max(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
    };
    for (const double value : values)
        EXPECT_EQ(shortestFixed(value), libraryFixed(value)) << value;
}

// The values avg makes: a sum of 32-bit integers over a count.
TEST(FixedDecimal, WritesWhatToCharsWritesForAverages) {
    for (int sum = -300; sum <= 300; ++sum) {
        for (int count = 1; count <= 40; ++count) {
            const double value = static_cast<double>(sum) / count;
            ASSERT_EQ(shortestFixed(value), libraryFixed(value)) << sum << " / " << count;
        }
    }
    // The fixed seed makes a failure repeatable. Sums stay within 2^45, below the 2^53 up to which
    // a double holds every integer, so the casts are exact and only the division rounds.
    std::mt19937_64 random(23);
    std::uniform_int_distribution<std::int64_t> sums(-(std::int64_t{1} << 45), std::int64_t{1} << 45);
    std::uniform_int_distribution<std::int64_t> counts(1, 2000000);
    for (int i = 0; i < 20000; ++i) {
        const double value = static_cast<double>(sums(random)) / static_cast<double>(counts(random));
        ASSERT_EQ(shortestFixed(value), libraryFixed(value)) << value;
    }
}

}  // namespace
