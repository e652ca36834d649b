#include "engine/DatabaseFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>

namespace dbfile {

namespace {

namespace fs = std::filesystem;

bool holdsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Symbolic links a save follows before it gives up on a chain, as many as the
// system itself follows in one path.
constexpr int maxLinks = 40;

fs::path folderOf(const fs::path& path) { return path.parent_path().empty() ? fs::path(".") : path.parent_path(); }

// The system follows a link in a sticky folder that anyone may write (such as
// /tmp) only when the link belongs to the user or to the folder's owner, so
// that no one can turn another user's writes elsewhere. Links followed here by
// hand keep that rule.
bool mayFollow(const fs::path& link) {
    struct stat linkStatus {};
    struct stat folderStatus {};
    if (::lstat(link.c_str(), &linkStatus) != 0 || ::stat(folderOf(link).c_str(), &folderStatus) != 0) return false;
    const bool shared = (folderStatus.st_mode & S_ISVTX) != 0 && (folderStatus.st_mode & S_IWOTH) != 0;
    return !shared || linkStatus.st_uid == ::geteuid() || linkStatus.st_uid == folderStatus.st_uid;
}

// The file a save writes: the name itself, or the file at the end of its chain
// of symbolic links, so that the links stay links and the file they name gets
// the new content. A link to a missing file names the file to create. Null for
// a chain that loops, cannot be read, or must not be followed.
std::optional<fs::path> fileBehindLinks(fs::path path) {
    for (int followed = 0; followed <= maxLinks; ++followed) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
        if (!mayFollow(path)) return std::nullopt;
        const fs::path target = fs::read_symlink(path, error);
        if (error) return std::nullopt;
        // A relative link is read from the folder that holds it.
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return std::nullopt;
}

// The mode a new file gets: read and write for all, less the umask.
mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The mode the saved file gets: the one of the file it replaces, or a new
// file's. Null when the target must not be replaced: a folder, a file the user
// may not write, or a path that cannot be looked at.
std::optional<mode_t> modeForTarget(const fs::path& target) {
    struct stat existing {};
    if (::stat(target.c_str(), &existing) != 0) {
        if (errno == ENOENT) return newFileMode();
        return std::nullopt;
    }
    if (S_ISDIR(existing.st_mode)) return std::nullopt;
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return std::nullopt;
    return existing.st_mode & 07777;
}

bool writeAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A new file under a short unique name in the folder, created where no entry
// was (so nothing that is there already is touched), and removed again unless
// it replaces its target.
class TemporaryFile {
public:
    explicit TemporaryFile(const fs::path& folder) {
        std::string pattern = (folder / ".reldb-XXXXXX").string();
        descriptor = ::mkstemp(pattern.data());
        if (descriptor >= 0) path = std::move(pattern);
    }
    ~TemporaryFile() {
        if (descriptor >= 0) ::close(descriptor);
        if (!path.empty()) ::unlink(path.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool created() const { return !path.empty(); }
    int fd() const { return descriptor; }

    // Gives the file its mode, puts its bytes on the disk, and closes it. A
    // file system that keeps no modes leaves the file as mkstemp made it,
    // readable and writable by the user alone.
    bool finish(mode_t mode) {
        static_cast<void>(::fchmod(descriptor, mode));
        const bool synced = ::fsync(descriptor) == 0;
        const bool closed = ::close(descriptor) == 0;
        descriptor = -1;
        return synced && closed;
    }

    // Renames the file over the target; from then on it is the target.
    bool replace(const fs::path& target) {
        if (::rename(path.c_str(), target.c_str()) != 0) return false;
        path.clear();
        return true;
    }

private:
    std::string path;  // empty once renamed, or when none was created
    int descriptor = -1;
};

// Writes in blocks of about this size rather than line by line.
constexpr std::size_t writeBlock = std::size_t{1} << 16;

bool writeLines(int descriptor, const TextColumn& log, std::size_t count, bool selected) {
    std::string block;
    block.reserve(writeBlock);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view line = log.at(i);
        if (selected && leftOutOfSave(line)) continue;
        block.append(line);
        block.push_back('\n');
        if (block.size() >= writeBlock) {
            if (!writeAll(descriptor, block)) return false;
            block.clear();
        }
    }
    return writeAll(descriptor, block);
}

}  // namespace

std::string fileName(std::string_view name) { return std::string(name) + ".txt"; }

bool leftOutOfSave(std::string_view line) {
    return line.starts_with("SAVE") || line.starts_with("SHOW") || line.starts_with("OPEN") ||
           line.starts_with("CLOSE");
}

bool writeLog(const std::string& fileName, const TextColumn& log, std::size_t count, bool selected) {
    if (holdsNul(fileName)) return false;
    const std::optional<fs::path> target = fileBehindLinks(fileName);
    if (!target) return false;
    const std::optional<mode_t> mode = modeForTarget(*target);
    if (!mode) return false;
    // In the target's own folder, so that the rename replaces it in one step.
    TemporaryFile temporary(folderOf(*target));
    if (!temporary.created()) return false;
    return writeLines(temporary.fd(), log, count, selected) && temporary.finish(*mode) && temporary.replace(*target);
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
