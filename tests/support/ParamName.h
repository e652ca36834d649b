#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

// A parameterised test's name from a file name: GoogleTest accepts only
// letters, digits and underscores.
inline std::string paramName(const testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}
