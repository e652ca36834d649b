#pragma once

#include <memory>
#include <streambuf>
#include <string>

// Lines typed at a terminal, edited with libedit: the arrow keys move in the
// line and through the history, Ctrl-R searches the history backwards. The
// editor shows the prompt itself, so that it can redraw the line.
//
// The history is kept in ~/.reldb_history (the last `historySize` lines,
// written after every line, so it survives an EXIT) and read back by the next
// session. An interrupt (Ctrl-C, common/Interrupt.h) while a line is edited
// ends the read like end of input, with the line dropped, as TerminalInput
// does.
//
// Only for standard input and standard output that are both terminals.
class LineEditor : public std::streambuf {
public:
    static constexpr int historySize = 1000;

    explicit LineEditor(std::string prompt);
    ~LineEditor() override;
    LineEditor(const LineEditor&) = delete;
    LineEditor& operator=(const LineEditor&) = delete;

    // Whether the terminal can be edited: TERM names a terminal other than
    // "dumb" (an editor's shell buffer, which does its own editing).
    static bool usable();

protected:
    int_type underflow() override;

private:
    struct Library;
    std::unique_ptr<Library> library;
    std::string prompt;
    std::string historyFile;  // empty: no home folder, no history kept
    std::string line;
};
