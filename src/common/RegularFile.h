#pragma once

// Files that must be regular files: the databases OPEN replays and the files
// SAVE replaces. A FIFO would hang the run, a device such as /dev/zero never
// ends, and replacing a device node (through a link, as root) would replace the
// device itself, so each of them is refused.

#include <cstddef>
#include <memory>
#include <streambuf>
#include <string>
#include <system_error>

namespace regularfile {

// The error of a path that names something other than a regular file (a FIFO,
// a device, a socket). Its message reads "not a regular file".
std::error_code notRegular();

// Whether a new regular file may take the place of the path: false only when
// it names, after following links, something that is neither a regular file
// nor a folder (the callers refuse a folder with its own error).
bool replaceable(const std::string& path);

// Reads an existing regular file through a descriptor it owns. Opening never
// waits (a FIFO without a writer is refused at once, not waited on), and the
// kind is checked on the opened file itself, so the path cannot be swapped in
// between.
class Input : public std::streambuf {
public:
    // Opens the file, following links; failed() and error() say why it could not.
    explicit Input(const std::string& path);
    ~Input() override;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    bool failed() const { return static_cast<bool>(failure); }
    std::error_code error() const { return failure; }
    // Whether the file is now shorter than when it was opened: it was cut
    // short while being read.
    bool shrunk() const;

protected:
    int_type underflow() override;

private:
    int descriptor = -1;
    long long openedSize = 0;
    std::error_code failure;
    std::unique_ptr<char[]> buffer;
};

}  // namespace regularfile
