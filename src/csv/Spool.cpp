/*
 * Cells pass through one buffer in both directions: writing gathers them and spills to the file
 * when room runs out, rewind turns to reading, and cells come back in the order they were put. The
 * header's inline paths take most short cells, and the rest arrive here. A failed write, seek or
 * read throws DataError.
 */
#include "csv/Spool.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "csv/CsvRows.h"

namespace csvconv {

namespace {
constexpr std::size_t bufferSize = 1 << 20;
constexpr std::size_t lengthBytes = 1 + sizeof(std::uint64_t);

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
    // Leaves the file with one owner, so it is closed once.
    other.file = nullptr;
}

void Spool::putLong(std::string_view cell) {
    if (buffer.size() - at < lengthBytes + cell.size()) {
        flush();
        // The flush has set at to 0, so only a cell too big for the whole buffer grows it.
        if (buffer.size() < lengthBytes + cell.size()) buffer.resize(lengthBytes + cell.size());
    }
    if (cell.size() < longCell) {
        buffer[at++] = static_cast<char>(cell.size());
    } else {
        // A 300-byte cell takes 1 + 8 + 300 = 309 bytes.
        buffer[at++] = static_cast<char>(longCell);
        const auto length = static_cast<std::uint64_t>(cell.size());
        std::memcpy(buffer.data() + at, &length, sizeof length);
        at += sizeof length;
    }
    putBytes(buffer.data() + at, cell);
    at += cell.size();
}

void Spool::flush() {
    if (at > 0 && std::fwrite(buffer.data(), 1, at, file) != at) fail();
    at = 0;
}

void Spool::rewind() {
    flush();
    if (std::fflush(file) != 0 || std::fseek(file, 0, SEEK_SET) != 0) fail();
    // An empty buffer makes the first read go to the file.
    at = end = 0;
}

void Spool::fill(std::size_t needed) {
    if (end - at >= needed) return;
    std::memmove(buffer.data(), buffer.data() + at, end - at);
    end -= at;
    at = 0;
    if (buffer.size() < needed) buffer.resize(needed);
    while (end < needed) {
        const std::size_t got = std::fread(buffer.data() + end, 1, buffer.size() - end, file);
        // Running out of file fails too: take no more cells than were put.
        if (got == 0) fail();
        end += got;
    }
}

std::string_view Spool::nextLong() {
    fill(1);
    std::size_t length = static_cast<unsigned char>(buffer[at++]);
    if (length == longCell) {
        std::uint64_t longLength = 0;
        fill(sizeof longLength);
        std::memcpy(&longLength, buffer.data() + at, sizeof longLength);
        at += sizeof longLength;
        length = static_cast<std::size_t>(longLength);
    }
    // This may move or reallocate the buffer, so the view is made afterwards.
    fill(length);
    const std::string_view cell(buffer.data() + at, length);
    at += length;
    return cell;
}

}  // namespace csvconv
