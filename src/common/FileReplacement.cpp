#include "common/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "common/RegularFile.h"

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

// The file that is written: the name itself, or the file at the end of its
// chain of symbolic links, so that the links stay links and the file they name
// gets the new content. A link to a missing file names the file to create.
// Null, with the reason in `failure`, for a chain that loops, cannot be read,
// or must not be followed.
std::optional<fs::path> fileBehindLinks(fs::path path, int& failure) {
    for (int followed = 0; followed <= maxLinks; ++followed) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
        if (!mayFollow(path)) {
            failure = EACCES;  // as the system refuses such a link
            return std::nullopt;
        }
        const fs::path target = fs::read_symlink(path, error);
        if (error) {
            failure = error.value();
            return std::nullopt;
        }
        // A relative link is read from the folder that holds it.
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    failure = ELOOP;
    return std::nullopt;
}

// The mode a new file gets: read and write for all, less the umask.
mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The mode the written file gets: the one of the file it replaces, or a new
// file's. Null, with the reason in `failure`, when the target must not be
// replaced: a folder, a file the user may not write, or a path that cannot be
// looked at.
std::optional<mode_t> modeForTarget(const fs::path& target, int& failure) {
    struct stat existing {};
    if (::stat(target.c_str(), &existing) != 0) {
        if (errno == ENOENT) return newFileMode();
        failure = errno;
        return std::nullopt;
    }
    if (S_ISDIR(existing.st_mode)) {
        failure = EISDIR;
        return std::nullopt;
    }
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        failure = errno;
        return std::nullopt;
    }
    return existing.st_mode & 07777;
}

}  // namespace

FileReplacement::FileReplacement(const std::string& name) {
    int reason = 0;
    if (holdsNul(name)) {
        fail(EINVAL);
        return;
    }
    const std::optional<fs::path> behindLinks = fileBehindLinks(name, reason);
    const std::optional<mode_t> targetMode = behindLinks ? modeForTarget(*behindLinks, reason) : std::nullopt;
    if (!targetMode) {
        fail(reason);
        return;
    }
    if (!regularfile::replaceable(behindLinks->string())) {
        failure = regularfile::notRegular();
        return;
    }
    target = *behindLinks;
    mode = *targetMode;
    keepOwner(target);
    // In the target's own folder, so that the rename replaces it in one step.
    std::string pattern = (folderOf(target) / ".reldb-XXXXXX").string();
    descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0) {
        fail(errno);
        return;
    }
    temporary = std::move(pattern);
}

FileReplacement::~FileReplacement() {
    if (descriptor >= 0) ::close(descriptor);
    if (!temporary.empty()) ::unlink(temporary.c_str());
}

bool FileReplacement::fail(int code) {
    if (!failure) failure = std::error_code(code, std::generic_category());
    return false;
}

bool FileReplacement::write(std::string_view bytes) {
    if (failure || descriptor < 0) return fail(EBADF);
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return fail(errno);
        if (written == 0) return fail(EIO);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A file system that keeps no modes leaves the file as mkstemp made it,
// readable and writable by the user alone.
bool FileReplacement::finish() {
    if (failure || descriptor < 0) return fail(EBADF);
    restoreOwner();
    static_cast<void>(::fchmod(descriptor, mode));
    const bool synced = ::fsync(descriptor) == 0;
    const int syncError = errno;
    const bool closed = ::close(descriptor) == 0;
    descriptor = -1;
    if (!synced) return fail(syncError);
    if (!closed) return fail(errno);
    return true;
}

void FileReplacement::keepOwner(const std::filesystem::path& file) {
    struct stat existing {};
    if (::stat(file.c_str(), &existing) == 0) owner = std::pair{existing.st_uid, existing.st_gid};
}

// As careful editors do: the owner and group of the replaced file, where the
// user may give them (the group alone when only that is allowed), before the
// mode is set, since a change of owner can clear mode bits.
void FileReplacement::restoreOwner() const {
    if (!owner || (owner->first == ::geteuid() && owner->second == ::getegid())) return;
    if (::fchown(descriptor, owner->first, owner->second) != 0)
        static_cast<void>(::fchown(descriptor, static_cast<uid_t>(-1), owner->second));
}

bool FileReplacement::replace() {
    if (failure || descriptor >= 0 || temporary.empty()) return fail(EBADF);
    if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(errno);
    temporary.clear();
    return true;
}

}  // namespace dbfile
