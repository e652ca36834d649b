#pragma once

// Database files: a database lives on disk as a replay log, the statement lines
// that built it, one per text line. This module holds every rule about them:
// the file name, which lines a save keeps, writing (through a FileReplacement,
// common/FileReplacement.h), opening for replay, and the chain of files being replayed that keeps OPEN
// from replaying itself.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/FileReplacement.h"
#include "common/RegularFile.h"
#include "common/Status.h"
#include "storage/CommandLog.h"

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

// Writes the first `count` lines of the log, only those a save keeps when
// `selected`, through a FileReplacement of the file. Status::saveFailed, with
// the file and the system's reason, when the file could not be written
// completely or was refused.
Status writeLog(const std::string& fileName, const CommandLog& log, std::size_t count, bool selected);

// How many files deep replays may nest (a file that opens a file that opens
// ...): as deep as expressions may nest, and well within the stack.
inline constexpr std::size_t maxReplayDepth = 1000;
// The reason of an openFailed past that depth.
std::error_code nestedTooDeep();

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

// A database file opened for replay, or why it is not: Status::openFailed or
// Status::openCycle, with the file name.
struct OpenedFile {
    Status status;
    std::unique_ptr<regularfile::Input> bytes;  // the file's, when opened
    std::filesystem::path resolved;             // the path the replay chain holds
};
// Opens the file (a name from fileName, or any path) for reading, unless the
// chain is maxReplayDepth files deep already (openFailed, for the reason
// nestedTooDeep), it cannot be read (missing, not a regular file, a NUL byte),
// or it is on the chain already.
OpenedFile openForReplay(const std::string& fileName, const ReplayChain& chain);

}  // namespace dbfile
