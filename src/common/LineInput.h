#pragma once

#include <istream>
#include <string>

// Reading one statement line, from the console or a database file, without
// letting a line that never ends take all memory: a line is kept only while it
// still fits (memory.h), with room for the copies the console makes of it (the
// command log and its tokens).
namespace lineinput {

enum class Read {
    line,      // a line is in `line`
    tooLarge,  // a line was refused: it has been read past, and `line` is empty
    end,       // end of input
};

struct Line {
    Read read = Read::end;
    bool lineFeed = false;  // the line ended with a line feed (not the end of input)
};

// Reads the next line into `line`, the line feed removed; a last line without
// one counts. A line too large to keep is read to its end and dropped, and the
// memory it held is released.
Line readLine(std::istream& in, std::string& line);

// Whether a line of that many bytes leaves room for the copies of it that the
// console makes.
bool roomForCopies(std::size_t bytes);

}  // namespace lineinput
