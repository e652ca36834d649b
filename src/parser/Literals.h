#pragma once

// The readers of quoted value tokens. Integers are read by readInt32
// (common/IntegerText.h), which the engine's sorting and grouping share.

#include <string_view>

// The value text of a quoted token: after the opening quote, up to the last
// quote; everything after the opening quote when it has no other.
std::string_view unquote(std::string_view token);
bool isQuoted(std::string_view token);
