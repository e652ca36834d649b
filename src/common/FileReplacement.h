#pragma once

// Writing a file safely: the new content takes the file's place in one step,
// once it is complete and on the disk. Database files and the CSV converter's
// output are written this way.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace dbfile {

// A new file that takes the place of its target only once it is complete and
// on the disk, so that a failure never replaces a good file with a partial one
// and leaves no temporary behind. It is written under a short unique name in
// the target's folder, made where no entry was, and renamed over the target in
// one step. A symbolic link is followed to the file it names, which is written
// in its own folder, so the link stays a link; in a sticky folder that anyone
// may write, only a link of the user's own or of the folder's owner is
// followed, as the system does there. A target that is a folder, or a file the
// user may not write, is refused even where the folder would allow it, and so
// is anything but a regular file (a FIFO, a device); a replaced file keeps its
// mode, and its owner and group where the user may give them. A hard link to
// the old file keeps the old content: the new file is a file of its own. Each
// step says whether it worked, and error() why the first that failed did;
// every step after a failure fails too.
class FileReplacement {
public:
    // Checks the target, the file `name` stands for, and makes the temporary file.
    explicit FileReplacement(const std::string& name);
    // Removes the temporary file unless it has replaced its target.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    bool ready() const { return !failure; }
    std::error_code error() const { return failure; }
    bool write(std::string_view bytes);
    // Gives the file its mode, puts its bytes on the disk, and closes it.
    bool finish();
    // Renames the finished file over the target.
    bool replace();

private:
    bool fail(int code);
    void keepOwner(const std::filesystem::path& file);
    void restoreOwner() const;

    std::filesystem::path target;  // the file behind the links
    mode_t mode = 0;
    std::optional<std::pair<uid_t, gid_t>> owner;  // of the file replaced
    std::string temporary;                         // empty once renamed, or when none was made
    int descriptor = -1;
    std::error_code failure;
};

}  // namespace dbfile
