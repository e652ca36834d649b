#include "engine/DatabaseFiles.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace dbfile {

namespace {
bool holdsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }
}  // namespace

std::string fileName(std::string_view name) { return std::string(name) + ".txt"; }

bool leftOutOfSave(std::string_view line) {
    return line.starts_with("SAVE") || line.starts_with("SHOW") || line.starts_with("OPEN") ||
           line.starts_with("CLOSE");
}

bool writeLog(const std::string& fileName, const TextColumn& log, std::size_t count, bool selected) {
    if (holdsNul(fileName)) return false;
    const std::string temporary = fileName + ".reldb-tmp";
    bool written = false;
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (file) {
            for (std::size_t i = 0; i < count && file; ++i) {
                const std::string_view line = log.at(i);
                if (selected && leftOutOfSave(line)) continue;
                file.write(line.data(), static_cast<std::streamsize>(line.size()));
                file.put('\n');
            }
            file.flush();
            file.close();
            written = !file.fail();
        }
    }
    if (written && std::rename(temporary.c_str(), fileName.c_str()) == 0) return true;
    std::remove(temporary.c_str());
    return false;
}

bool ReplayChain::contains(const std::filesystem::path& file) const {
    return std::find(files.begin(), files.end(), file) != files.end();
}

OpenedFile openForReplay(const std::string& fileName, const ReplayChain& chain) {
    OpenedFile opened;
    std::error_code error;
    if (!holdsNul(fileName) && !std::filesystem::is_directory(fileName, error)) {
        opened.lines.open(fileName, std::ios::binary);
    }
    if (!opened.lines.is_open()) {
        opened.failure = OpenedFile::Failure::unreadable;
        return opened;
    }
    opened.resolved = std::filesystem::weakly_canonical(fileName, error);
    if (error) opened.resolved = std::filesystem::absolute(fileName, error);
    if (chain.contains(opened.resolved)) opened.failure = OpenedFile::Failure::alreadyReplaying;
    return opened;
}

}  // namespace dbfile
