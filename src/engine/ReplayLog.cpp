#include "engine/ReplayLog.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace dbfile {

namespace {

bool holdsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Writes in blocks of about this size rather than line by line.
constexpr std::size_t writeBlock = std::size_t{1} << 16;

bool writeLines(FileReplacement& file, const TextColumn& log, std::size_t count, bool selected) {
    std::string block;
    block.reserve(writeBlock);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view line = log.at(i);
        if (selected && leftOutOfSave(line)) continue;
        block.append(line);
        block.push_back('\n');
        if (block.size() >= writeBlock) {
            if (!file.write(block)) return false;
            block.clear();
        }
    }
    return file.write(block);
}

}  // namespace

std::string fileName(std::string_view name) { return std::string(name) + ".txt"; }

bool leftOutOfSave(std::string_view line) {
    return line.starts_with("SAVE") || line.starts_with("SHOW") || line.starts_with("OPEN") ||
           line.starts_with("CLOSE");
}

Status writeLog(const std::string& fileName, const TextColumn& log, std::size_t count, bool selected) {
    FileReplacement file(fileName);
    if (file.ready() && writeLines(file, log, count, selected) && file.finish() && file.replace()) return Status::ok;
    return Status(Status::saveFailed, fileName).withReason(file.error());
}

bool ReplayChain::contains(const std::filesystem::path& file) const {
    return std::find(files.begin(), files.end(), file) != files.end();
}

OpenedFile openForReplay(const std::string& fileName, const ReplayChain& chain) {
    OpenedFile opened;
    std::error_code error;
    int reason = EINVAL;  // a name that holds a NUL byte
    if (!holdsNul(fileName)) {
        if (std::filesystem::is_directory(fileName, error)) {
            reason = EISDIR;
        } else {
            errno = 0;
            opened.lines.open(fileName, std::ios::binary);
            reason = errno != 0 ? errno : ENOENT;
        }
    }
    if (!opened.lines.is_open()) {
        opened.status =
            Status(Status::openFailed, fileName).withReason(std::error_code(reason, std::generic_category()));
        return opened;
    }
    opened.resolved = std::filesystem::weakly_canonical(fileName, error);
    if (error) opened.resolved = std::filesystem::absolute(fileName, error);
    if (chain.contains(opened.resolved)) opened.status = Status(Status::openCycle, fileName);
    return opened;
}

}  // namespace dbfile
