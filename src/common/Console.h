#pragma once

#include <ostream>
#include <streambuf>
#include <string_view>

// The console's output stream. Only the shell (parser and app) writes to it.
//
// When output is flushed: before the console waits for input (FlushingInput),
// at every line end while line flushing is on, when a block of output is full
// (useStandardStreams), and before the process ends. So a person at a terminal
// and a program that drives the console through pipes see every message before
// the console waits for them, while output to a file or a pipe that is read
// later goes out in blocks instead of one write per line.
namespace console {

// Where everything is printed: standard output, or the sink of the innermost
// Redirect.
std::ostream& out();

// What the console shows besides results and messages, as the command line
// asks. Set once before the first line runs.
struct Display {
    bool quiet = false;  // no announcements of statements ("Passing ...", "Command: ...")
    bool table = false;  // relations shown as rows in a box
    bool hints = false;  // a hint on standard error after a mistake
};
void setDisplay(const Display& display);
const Display& display();

// Writes the text and a line feed: a message that "ends its line". Flushed at
// once while line flushing is on.
void endLine(std::string_view text = {});
// Writes a text that carries its own line end, flushed as endLine flushes.
void writeEnded(std::string_view text);
// Writes out everything that is buffered.
void flush();
// Writes out everything that is buffered at the end of the run. False when
// some output to standard output was lost (a full disk, a closed standard
// output): that has then been reported on standard error, once, when it was
// first noticed, and the run must end with status 1.
bool finish();
// A hint for the person at the console, on standard error: "reldb: " and the
// text, after what standard output holds so far.
void hint(std::string_view text);

// Sets up the process's standard streams for the console loop: output in
// blocks of 64 KiB, flushed at every line end only when standard output is a
// terminal; input that flushes output before it waits; and a terminate handler
// that writes out what is buffered before the process ends on an uncaught
// exception (an allocation failure among them). A closed standard output is
// noted as a write error and opened on /dev/null, so that no file the run
// opens takes its place and gets the console's output. Call once, before any
// I/O.
void useStandardStreams();

// While it lives, the console writes to the sink instead of standard output:
// statements run with nothing shown, their messages kept for whoever asked.
// Scopes nest; each must end before the one around it.
class Redirect {
public:
    explicit Redirect(std::streambuf& sink);
    ~Redirect();
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;

private:
    std::ostream stream;
    std::ostream* previous;
};

// An input buffer over another that flushes the given output before a read
// that would have to wait: when the source has no more bytes at hand. Whatever
// is already at hand (a complete line or more) is read without a flush.
class FlushingInput : public std::streambuf {
public:
    FlushingInput(std::streambuf& source, std::ostream& output) : source(source), output(output) {}

protected:
    int_type underflow() override;

private:
    std::streambuf& source;
    std::ostream& output;
    char chunk[1 << 16];
};

}  // namespace console
