#pragma once

// Database files: a database lives on disk as a replay log, the statement lines
// that built it, one per text line. This module holds every rule about them:
// the file name, which lines a save keeps, writing, replacing a file safely,
// opening for replay, and the chain of files being replayed that keeps OPEN
// from replaying itself.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "common/RegularFile.h"
#include "storage/TextColumn.h"

namespace dbfile {

// The file of the database `name`: name + ".txt". A name that holds a NUL byte
// would cut the path short and name another file: writeLog and openForReplay
// refuse such a file name.
std::string fileName(std::string_view name);
// The file that save() without a name writes.
inline constexpr const char* allLinesFile = "savefile.txt";

// Whether a save leaves the line out, by its first characters: the statements
// that only look at or move databases (SAVE, SHOW, OPEN, CLOSE).
bool leftOutOfSave(std::string_view line);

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

// Writes the first `count` lines of the log, only those a save keeps when
// `selected`, through a FileReplacement of the file. False when the file could
// not be written completely or was refused.
bool writeLog(const std::string& fileName, const TextColumn& log, std::size_t count, bool selected);

// How many files deep replays may nest (a file that opens a file that opens
// ...): as deep as expressions may nest, and well within the stack.
inline constexpr std::size_t maxReplayDepth = 1000;

// The files being replayed, outermost first, by resolved path.
class ReplayChain {
public:
    bool contains(const std::filesystem::path& file) const;
    std::size_t depth() const { return files.size(); }
    void push(std::filesystem::path file) { files.push_back(std::move(file)); }
    void pop() { files.pop_back(); }

private:
    std::vector<std::filesystem::path> files;
};

// A database file opened for replay.
struct OpenedFile {
    enum class Failure { none, unreadable, alreadyReplaying, tooDeep };
    Failure failure = Failure::none;
    std::unique_ptr<regularfile::Input> bytes;  // the file's, when opened
    std::filesystem::path resolved;             // the path the replay chain holds
};
// Opens the file (a name from fileName, or any path) for reading, unless the
// chain is maxReplayDepth files deep already, it cannot be read (missing, not a
// regular file, a NUL byte), or it is on the chain already.
OpenedFile openForReplay(const std::string& fileName, const ReplayChain& chain);

}  // namespace dbfile
