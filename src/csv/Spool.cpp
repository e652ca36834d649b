#include "csv/Spool.h"

#include <cerrno>
#include <cstring>

#include "csv/CsvRows.h"

namespace csvconv {

namespace {
constexpr std::size_t bufferSize = 1 << 20;

[[noreturn]] void fail() {
    throw DataError("a temporary file", 0, 0, std::string("cannot be used: ") + std::strerror(errno));
}
}  // namespace

Spool::Spool() : file(std::tmpfile()), buffer(bufferSize) {
    if (!file) fail();
}

Spool::~Spool() {
    if (file) std::fclose(file);
}

Spool::Spool(Spool&& other) noexcept : file(other.file), buffer(std::move(other.buffer)), at(other.at), end(other.end) {
    other.file = nullptr;
}

void Spool::put(std::string_view cell) {
    if (buffer.size() - at <= cell.size()) {
        flush();
        if (buffer.size() <= cell.size()) buffer.resize(cell.size() + 1);
    }
    std::memcpy(buffer.data() + at, cell.data(), cell.size());
    at += cell.size();
    buffer[at++] = '\n';
}

void Spool::flush() {
    if (at > 0 && std::fwrite(buffer.data(), 1, at, file) != at) fail();
    at = 0;
}

void Spool::rewind() {
    flush();
    if (std::fflush(file) != 0 || std::fseek(file, 0, SEEK_SET) != 0) fail();
    at = end = 0;
}

void Spool::fill() {
    std::memmove(buffer.data(), buffer.data() + at, end - at);
    end -= at;
    at = 0;
    if (end == buffer.size()) buffer.resize(buffer.size() * 2);  // a cell longer than the buffer
    const std::size_t got = std::fread(buffer.data() + end, 1, buffer.size() - end, file);
    if (got == 0) fail();
    end += got;
}

std::string_view Spool::next() {
    const void* feed = nullptr;
    while ((feed = std::memchr(buffer.data() + at, '\n', end - at)) == nullptr)
        fill();
    const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(feed) - (buffer.data() + at));
    const std::string_view cell(buffer.data() + at, length);
    at += length + 1;
    return cell;
}

}  // namespace csvconv
