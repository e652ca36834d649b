#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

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

    void put(std::string_view cell);
    // Ends the writing and starts the reading from the first cell.
    void rewind();
    // The next cell; the view stays valid until the next call.
    std::string_view next();

private:
    void flush();
    // Makes at least `needed` bytes stand at `at`, reading more of the file.
    void fill(std::size_t needed);

    std::FILE* file;
    std::vector<char> buffer;
    std::size_t at = 0;   // writing: the bytes held; reading: the next cell's start
    std::size_t end = 0;  // reading: the end of the bytes read
};

}  // namespace csvconv
