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

Output::Output() : target("standard output"), file(stdout) {}

Output::Output(std::string path) : target(std::move(path)) {
    std::string pattern = target + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) failWrite(target);
    temporary = pattern;
    // mkstemp makes the file for its owner only; a database file is an ordinary one.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    file = fdopen(fd, "wb");
    if (!file) {
        close(fd);
        std::remove(temporary.c_str());
        failWrite(target);
    }
}

Output::~Output() {
    if (temporary.empty()) return;
    if (file) std::fclose(file);
    if (!committed) std::remove(temporary.c_str());
}

void Output::write(std::string_view bytes) {
    buffer += bytes;
    if (buffer.size() >= flushAt) flush();
}

void Output::flush() {
    if (!buffer.empty() && std::fwrite(buffer.data(), 1, buffer.size(), file) != buffer.size()) failWrite(target);
    buffer.clear();
    if (std::fflush(file) != 0) failWrite(target);
}

void Output::commit() {
    flush();
    if (temporary.empty()) return;
    const int closed = std::fclose(file);
    file = nullptr;
    if (closed != 0) failWrite(target);
}

void Output::rename() {
    if (temporary.empty()) return;
    if (std::rename(temporary.c_str(), target.c_str()) != 0) failWrite(target);
    committed = true;
}

}  // namespace csvconv
