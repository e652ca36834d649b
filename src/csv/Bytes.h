#pragma once

#include <cstring>
#include <string_view>

namespace csvconv {

// Copies the text to `at` and returns the end of the copy. An empty text,
// whose data may be null, copies nothing.
inline char* putBytes(char* at, std::string_view text) {
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

}  // namespace csvconv
