/*
 * Sends the buffered bytes to stdout or to the replacement file and turns a failed step into a
 * DataError naming the target; commit has to precede rename.
 */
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

// With nothing buffered, stdout is still flushed, so commit also reports errors that stdio's own
// buffering held back.
void Output::flush() {
    if (file) {
        check(file->write(std::string_view(buffer.data(), used)));
    } else if ((used > 0 && std::fwrite(buffer.data(), 1, used, stdout) != used) || std::fflush(stdout) != 0) {
        failWrite(target, std::error_code(errno, std::generic_category()));
    }
    used = 0;
}

void Output::commit() {
    flush();
    // Swapping with an empty vector frees the memory, where clear() would keep the capacity.
    std::vector<char>().swap(buffer);  // several outputs wait for their renames together
    if (file) check(file->finish());
}

void Output::rename() {
    if (file) check(file->replace());
}

}  // namespace csvconv
