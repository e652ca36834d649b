/*
 * Saves a command log as text, one command per line, and opens files for replay while refusing
 * runaway nesting. Saving gathers lines into blocks and hands them to a file replacement, which is
 * asked to replace the target only once everything before it succeeded. Opening checks the nesting
 * depth, then that the file opens, then that its resolved path is not already in the chain; the
 * outcome travels in a status.
 */
#include "engine/ReplayLog.h"

#include <algorithm>
#include <memory>
#include <string>
#include <system_error>

namespace dbfile {

namespace {

// Writes in blocks of about this size rather than line by line.
constexpr std::size_t writeBlock = std::size_t{1} << 16;

bool writeLines(FileReplacement& file, const CommandLog& log, std::size_t count, bool selected) {
    std::string block;
    block.reserve(writeBlock);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view line = log.at(i);
        if (selected && leftOutOfSave(line)) continue;
        if (line.size() >= writeBlock) {
            // A long line goes out as it stands, not copied into the block.
            if (!file.write(block) || !file.write(line)) return false;
            // The pending block went out first to keep the log's order; the long line's newline
            // then starts the next block.
            block.clear();
        } else {
            block.append(line);
        }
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

Status writeLog(const std::string& fileName, const CommandLog& log, std::size_t count, bool selected) {
    FileReplacement file(fileName);
    // The short-circuit order matters: a failed write or finish never reaches replace().
    if (file.ready() && writeLines(file, log, count, selected) && file.finish() && file.replace()) return Status::ok;
    return Status(Status::saveFailed, fileName).withReason(file.error());
}

std::error_code nestedTooDeep() {
    class Category : public std::error_category {
    public:
        const char* name() const noexcept override { return "replay"; }
        std::string message(int) const override {
            return "replays nest at most " + std::to_string(maxReplayDepth) + " files deep";
        }
    };
    // An error_code keeps only a pointer to its category, so the category must outlive this call;
    // the value 1 is nonzero so that the code tests as an error.
    static const Category category;
    return {1, category};
}

bool ReplayChain::contains(const std::filesystem::path& file) const {
    return std::find(files.begin(), files.end(), file) != files.end();
}

OpenedFile openForReplay(const std::string& fileName, const ReplayChain& chain) {
    OpenedFile opened;
    if (chain.depth() >= maxReplayDepth) {
        opened.status = Status(Status::openFailed, fileName).withReason(nestedTooDeep());
        return opened;
    }
    // A NUL byte, a folder, a FIFO or a device is refused here, without waiting.
    opened.bytes = std::make_unique<regularfile::Input>(fileName);
    if (opened.bytes->failed()) {
        opened.status = Status(Status::openFailed, fileName).withReason(opened.bytes->error());
        opened.bytes.reset();
        return opened;
    }
    std::error_code error;
    // Resolving links and dots lets two spellings of one file compare equal in the chain, which
    // matches whole paths.
    opened.resolved = std::filesystem::weakly_canonical(fileName, error);
    if (error) opened.resolved = std::filesystem::absolute(fileName, error);
    // On a cycle the input stays open, so callers must go by the status, not by whether bytes is
    // set.
    if (chain.contains(opened.resolved)) opened.status = Status(Status::openCycle, fileName);
    return opened;
}

}  // namespace dbfile
