#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Bytes.h"
#include "engine/ReplayLog.h"

namespace csvconv {

// Where the converter writes: standard output, or a file that replaces its
// target as the console's SAVE does (under a temporary name in the target's
// folder, renamed into place at the end, through links, keeping the mode, and
// refusing a target the user may not write), so that a refused or failed run
// leaves no file and replaces none. A temporary not renamed into place is
// removed.
class Output {
public:
    Output();  // standard output
    // Throws DataError when the file may not be replaced or no temporary can be made.
    explicit Output(std::string path);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Buffered; throws DataError when the bytes cannot be written.
    void write(std::string_view bytes) {
        putBytes(room(bytes.size()), bytes);
        wrote(bytes.size());
    }
    // Room for `bytes` more bytes at the buffer's end, for the caller to fill
    // in place and count with `wrote`; valid until the next call.
    char* room(std::size_t bytes) {
        if (buffer.size() - used < bytes) buffer.resize(used + bytes);
        return buffer.data() + used;
    }
    // Counts `bytes` bytes filled at room(). The buffer is written out once it
    // holds flushAt bytes, whatever the sizes of the writes that filled it.
    void wrote(std::size_t bytes) {
        used += bytes;
        if (used >= flushAt) flush();
    }
    // Writes what is buffered and, for a file, puts it on the disk and closes it.
    void commit();
    // For a file: renames the committed temporary into place.
    void rename();
    const std::string& name() const { return target; }

private:
    static constexpr std::size_t flushAt = 1 << 20;

    void flush();
    // Throws DataError for a failed step of the file.
    void check(bool done) const;

    std::string target;
    std::optional<dbfile::FileReplacement> file;  // none for standard output
    std::vector<char> buffer;
    std::size_t used = 0;  // the bytes of the buffer that are filled
};

}  // namespace csvconv
