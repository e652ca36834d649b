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

Spool::Spool() : file_(std::tmpfile()) {
    if (!file_) fail();
    buffer_.reserve(bufferSize);
}

Spool::~Spool() {
    if (file_) std::fclose(file_);
}

Spool::Spool(Spool&& other) noexcept
    : file_(other.file_), buffer_(std::move(other.buffer_)), at_(other.at_), end_(other.end_) {
    other.file_ = nullptr;
}

void Spool::put(std::string_view cell) {
    const auto length = static_cast<std::uint64_t>(cell.size());
    const auto* bytes = reinterpret_cast<const char*>(&length);
    buffer_.insert(buffer_.end(), bytes, bytes + sizeof length);
    buffer_.insert(buffer_.end(), cell.begin(), cell.end());
    if (buffer_.size() >= bufferSize) flush();
}

void Spool::flush() {
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) fail();
    buffer_.clear();
}

void Spool::rewind() {
    flush();
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) fail();
    at_ = end_ = 0;
}

// Makes at least `needed` bytes stand at at_, reading more of the file.
void Spool::fill(std::size_t needed) {
    if (end_ - at_ >= needed) return;
    std::memmove(buffer_.data(), buffer_.data() + at_, end_ - at_);
    end_ -= at_;
    at_ = 0;
    if (buffer_.size() < std::max(needed, bufferSize)) buffer_.resize(std::max(needed, bufferSize));
    while (end_ < needed) {
        const std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
        if (got == 0) fail();
        end_ += got;
    }
}

std::string_view Spool::next() {
    std::uint64_t length = 0;
    fill(sizeof length);
    std::memcpy(&length, buffer_.data() + at_, sizeof length);
    at_ += sizeof length;
    fill(static_cast<std::size_t>(length));
    const std::string_view cell(buffer_.data() + at_, static_cast<std::size_t>(length));
    at_ += static_cast<std::size_t>(length);
    return cell;
}

}  // namespace csvconv
