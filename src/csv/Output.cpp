#include "csv/Output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "csv/CsvRows.h"

namespace csvconv {

namespace {

[[noreturn]] void failWrite(const std::string& name, const std::error_code& reason) {
    throw DataError(name, 0, 0, "cannot be written: " + reason.message());
}
}  // namespace

Output::Output() : target("standard output") {}

Output::Output(std::string path) : target(std::move(path)) {
    file.emplace(target);
    check(file->ready());
}

void Output::check(bool done) const {
    if (!done) failWrite(target, file->error());
}

void Output::write(std::string_view bytes) {
    buffer += bytes;
    if (buffer.size() >= flushAt) flush();
}

void Output::flush() {
    if (file) {
        check(file->write(buffer));
    } else if ((!buffer.empty() && std::fwrite(buffer.data(), 1, buffer.size(), stdout) != buffer.size()) ||
               std::fflush(stdout) != 0) {
        failWrite(target, std::error_code(errno, std::generic_category()));
    }
    buffer.clear();
}

void Output::commit() {
    flush();
    if (file) check(file->finish());
}

void Output::rename() {
    if (file) check(file->replace());
}

}  // namespace csvconv
