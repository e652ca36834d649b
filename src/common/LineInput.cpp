#include "common/LineInput.h"

#include <new>
#include <stdexcept>

#include "common/Memory.h"

namespace lineinput {

namespace {

// The line itself grows to twice its size; the log and the tokens copy it.
constexpr std::size_t copiesKept = 3;

// Appends, unless the longer line would not fit.
bool append(std::string& line, const char* data, std::size_t count) {
    if (count == 0) return true;
    const std::size_t size = line.size() + count;
    if (size > line.capacity() && !roomForCopies(size)) return false;
    try {
        line.append(data, count);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

}  // namespace

bool roomForCopies(std::size_t bytes) { return memory::fits(memory::times(bytes, copiesKept)); }

Line readLine(std::istream& in, std::string& line) {
    // One buffer for every reader: a read never waits on another read, and a
    // buffer on the stack would cost each level of nested OPEN replays.
    static char chunk[std::size_t{1} << 16];
    line.clear();
    bool any = false;
    bool refused = false;
    while (true) {
        in.getline(chunk, sizeof chunk);
        const auto got = static_cast<std::size_t>(in.gcount());
        const bool atEnd = in.eof();
        const bool lineFeed = !in.fail() && !atEnd;
        // Failed with the chunk full: the line goes on.
        const bool goesOn = in.fail() && !atEnd && got > 0;
        any = any || got > 0;
        if (!refused && !append(line, chunk, lineFeed ? got - 1 : got)) {
            refused = true;
            line.clear();
            line.shrink_to_fit();
        }
        if (goesOn) {
            in.clear(in.rdstate() & ~std::ios::failbit);
            continue;
        }
        if (!any) return {Read::end, false};
        // A line that ended at the end of input: the next read finds the end.
        if (atEnd) in.clear(in.rdstate() & ~std::ios::failbit);
        return {refused ? Read::tooLarge : Read::line, lineFeed};
    }
}

}  // namespace lineinput
