#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/Bytes.h"

namespace csvconv {

// The cells of a checked file, kept in an anonymous temporary file between
// the pass that checks them and the pass that writes them, so the CSV is
// parsed once, standard input can be read, and memory holds only a buffer.
// Each cell is kept after its length: one byte, or for 255 bytes and more
// the byte 255 and eight bytes of length.
class Spool {
public:
    Spool();  // throws DataError when no temporary file can be made
    ~Spool();
    Spool(Spool&& other) noexcept;
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;
    Spool& operator=(Spool&&) = delete;

    void put(std::string_view cell) {
        // A short cell that fits in the buffer is put at once.
        if (cell.size() < longCell && buffer.size() - at > cell.size()) {
            buffer[at] = static_cast<char>(cell.size());
            putBytes(buffer.data() + at + 1, cell);
            at += 1 + cell.size();
        } else {
            putLong(cell);
        }
    }
    // Ends the writing and starts the reading from the first cell.
    void rewind();
    // The next cell; the view stays valid until the next call.
    std::string_view next() {
        // A short cell whose bytes are all in the buffer is taken at once.
        if (at < end) {
            const std::size_t length = static_cast<unsigned char>(buffer[at]);
            if (length < longCell && end - at > length) {
                const std::string_view cell(buffer.data() + at + 1, length);
                at += 1 + length;
                return cell;
            }
        }
        return nextLong();
    }

private:
    static constexpr unsigned char longCell = 255;  // the length byte of a cell whose length follows

    // What put and next leave: a long cell, or one at the end of the buffer.
    void putLong(std::string_view cell);
    std::string_view nextLong();
    void flush();
    // Makes at least `needed` bytes stand at `at`, reading more of the file.
    void fill(std::size_t needed);

    std::FILE* file;
    std::vector<char> buffer;
    std::size_t at = 0;   // writing: the bytes held; reading: the next cell's start
    std::size_t end = 0;  // reading: the end of the bytes read
};

}  // namespace csvconv
