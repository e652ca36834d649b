#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

// Copies the text to `at` and returns the end of the copy. An empty text,
// whose data may be null, copies nothing. Most texts are cells (into hash
// records, CSV records and INSERT lines), a few bytes long: up to 16 bytes
// they are copied as two words that may overlap, which costs no call.
[[gnu::always_inline]] inline char* putBytes(char* at, std::string_view text) {
    const char* const from = text.data();
    const std::size_t size = text.size();
    if (size >= 8 && size <= 16) {
        std::uint64_t head = 0;
        std::uint64_t tail = 0;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + size - 8, 8);
        std::memcpy(at, &head, 8);
        std::memcpy(at + size - 8, &tail, 8);
    } else if (size >= 4 && size < 8) {
        std::uint32_t head = 0;
        std::uint32_t tail = 0;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + size - 4, 4);
        std::memcpy(at, &head, 4);
        std::memcpy(at + size - 4, &tail, 4);
    } else if (size > 0 && size < 4) {
        for (std::size_t i = 0; i < size; ++i)
            at[i] = from[i];
    } else if (size > 16) {
        std::memcpy(at, from, size);
    }
    return at + size;
}
