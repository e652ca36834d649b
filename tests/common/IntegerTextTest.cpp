#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "common/IntegerText.h"

namespace {

TEST(IntegerText, ReadsTheLeadingBaseTenIntegerWithinThirtyTwoBits) {
    struct Case {
        std::string_view text;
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

}  // namespace
