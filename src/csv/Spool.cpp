#include "csv/Spool.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "csv/CsvRows.h"

namespace csvconv {

namespace {
constexpr std::size_t bufferSize = 1 << 20;

[[noreturn]] void fail() {
    throw DataError("a temporary file", 0, 0, std::string("cannot be used: ") + std::strerror(errno));
}
}  // namespace

Spool::Spool() : file(std::tmpfile()) {
    if (!file) fail();
    buffer.reserve(bufferSize);
}

Spool::~Spool() {
    if (file) std::fclose(file);
}

Spool::Spool(Spool&& other) noexcept : file(other.file), buffer(std::move(other.buffer)), at(other.at), end(other.end) {
    other.file = nullptr;
}

void Spool::put(std::string_view cell) {
    const auto length = static_cast<std::uint64_t>(cell.size());
    const auto* bytes = reinterpret_cast<const char*>(&length);
    buffer.insert(buffer.end(), bytes, bytes + sizeof length);
    buffer.insert(buffer.end(), cell.begin(), cell.end());
    if (buffer.size() >= bufferSize) flush();
}

void Spool::flush() {
    if (!buffer.empty() && std::fwrite(buffer.data(), 1, buffer.size(), file) != buffer.size()) fail();
    buffer.clear();
}

void Spool::rewind() {
    flush();
    if (std::fflush(file) != 0 || std::fseek(file, 0, SEEK_SET) != 0) fail();
    at = end = 0;
}

// Makes at least `needed` bytes stand at at, reading more of the file.
void Spool::fill(std::size_t needed) {
    if (end - at >= needed) return;
    std::memmove(buffer.data(), buffer.data() + at, end - at);
    end -= at;
    at = 0;
    if (buffer.size() < std::max(needed, bufferSize)) buffer.resize(std::max(needed, bufferSize));
    while (end < needed) {
        const std::size_t got = std::fread(buffer.data() + end, 1, buffer.size() - end, file);
        if (got == 0) fail();
        end += got;
    }
}

std::string_view Spool::next() {
    std::uint64_t length = 0;
    fill(sizeof length);
    std::memcpy(&length, buffer.data() + at, sizeof length);
    at += sizeof length;
    fill(static_cast<std::size_t>(length));
    const std::string_view cell(buffer.data() + at, static_cast<std::size_t>(length));
    at += static_cast<std::size_t>(length);
    return cell;
}

}  // namespace csvconv
