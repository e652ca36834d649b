#include "csv/Output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "csv/CsvRows.h"

namespace csvconv {

namespace {
constexpr std::size_t flushAt = 1 << 20;

[[noreturn]] void failWrite(const std::string& name) {
    throw DataError(name, 0, 0, std::string("cannot be written: ") + std::strerror(errno));
}
}  // namespace

Output::Output() : target_("standard output"), file_(stdout) {}

Output::Output(std::string target) : target_(std::move(target)) {
    std::string pattern = target_ + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) failWrite(target_);
    temporary_ = pattern;
    // mkstemp makes the file for its owner only; a database file is an ordinary one.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    file_ = fdopen(fd, "wb");
    if (!file_) {
        close(fd);
        std::remove(temporary_.c_str());
        failWrite(target_);
    }
}

Output::~Output() {
    if (temporary_.empty()) return;
    if (file_) std::fclose(file_);
    if (!committed_) std::remove(temporary_.c_str());
}

void Output::write(std::string_view bytes) {
    buffer_ += bytes;
    if (buffer_.size() >= flushAt) flush();
}

void Output::flush() {
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) failWrite(target_);
    buffer_.clear();
    if (std::fflush(file_) != 0) failWrite(target_);
}

void Output::commit() {
    flush();
    if (temporary_.empty()) return;
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0) failWrite(target_);
}

void Output::rename() {
    if (temporary_.empty()) return;
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) failWrite(target_);
    committed_ = true;
}

}  // namespace csvconv
