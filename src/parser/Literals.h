#pragma once

// The readers of literal tokens: quoted values and integers.

#include <cstdint>
#include <optional>
#include <string_view>

// The value text of a quoted token: after the opening quote, up to the last
// quote; everything after the opening quote when it has no other.
std::string_view unquote(std::string_view token);
bool isQuoted(std::string_view token);

// Base-10 integer reading: leading white space, an optional sign, then the
// digits up to the first other character ("12abc" reads 12). No digit, or a
// number outside the signed 32-bit range, gives no value.
std::optional<std::int32_t> readInt32(std::string_view text);
