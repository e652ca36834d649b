#include "common/Console.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>

namespace console {

namespace {

bool lineFlushing = true;
Display shown;
bool outputLost = false;

// Standard output failed: said on standard error once, as the standard tools
// do, and the run ends with status 1 (finish).
void noteWriteError(int reason) {
    if (outputLost) return;
    outputLost = true;
    std::cerr << "reldb: write error on standard output: " << std::strerror(reason) << '\n' << std::flush;
}

// A closed standard output: the next file opened would take its descriptor.
void guardClosedOutput() {
    if (::fcntl(STDOUT_FILENO, F_GETFD) != -1 || errno != EBADF) return;
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0 && null != STDOUT_FILENO) {
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    noteWriteError(EBADF);
}

// The sink of the innermost Redirect; null for standard output.
std::ostream* redirected = nullptr;

// Collects output in one block and hands it to the sink when the block is full
// or on a flush: one write per block instead of one per line.
class BlockOutput : public std::streambuf {
public:
    explicit BlockOutput(std::streambuf& sink) : sink(sink) { setp(block, block + sizeof block); }

protected:
    int_type overflow(int_type c) override {
        if (!writeOut()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override {
        if (!writeOut()) return -1;
        errno = 0;
        if (sink.pubsync() == 0) return 0;
        noteWriteError(errno != 0 ? errno : EIO);
        return -1;
    }

private:
    bool writeOut() {
        const std::streamsize count = pptr() - pbase();
        errno = 0;
        const bool written = outputLost || count == 0 || sink.sputn(pbase(), count) == count;
        if (!written) noteWriteError(errno != 0 ? errno : EIO);
        setp(block, block + sizeof block);
        return written && !outputLost;
    }

    std::streambuf& sink;
    char block[1 << 16];
};

std::terminate_handler previousTerminate = nullptr;

// An uncaught exception ends the process without unwinding: what is buffered
// is written out first. The block is preallocated, so this works after an
// allocation failure too.
[[noreturn]] void flushThenTerminate() {
    try {
        std::cout.flush();
    } catch (...) {
    }
    if (previousTerminate) previousTerminate();
    std::abort();
}

}  // namespace

std::ostream& out() { return redirected ? *redirected : std::cout; }

void setDisplay(const Display& display) { shown = display; }
const Display& display() { return shown; }

void endLine(std::string_view text) {
    std::ostream& stream = out();
    stream << text << '\n';
    if (lineFlushing) stream.flush();
}

void writeEnded(std::string_view text) {
    std::ostream& stream = out();
    stream << text;
    if (lineFlushing) stream.flush();
}

void flush() { out().flush(); }

Redirect::Redirect(std::streambuf& sink) : stream(&sink), previous(redirected) { redirected = &stream; }

Redirect::~Redirect() { redirected = previous; }

bool finish() {
    std::cout.flush();
    return !outputLost;
}

void hint(std::string_view text) {
    std::cout.flush();
    std::cerr << "reldb: " << text << '\n' << std::flush;
}

void useStandardStreams() {
    guardClosedOutput();
    // Both buffers live until the process ends: the standard streams are
    // flushed after static objects are destroyed.
    static FlushingInput* const input = new FlushingInput(*std::cin.rdbuf(), std::cout);
    static BlockOutput* const output = new BlockOutput(*std::cout.rdbuf());
    std::cin.rdbuf(input);
    std::cout.rdbuf(output);
    // The input flushes when it would wait; a flush before every read is not needed.
    std::cin.tie(nullptr);
    lineFlushing = ::isatty(STDOUT_FILENO) == 1;
    previousTerminate = std::set_terminate(flushThenTerminate);
}

FlushingInput::int_type FlushingInput::underflow() {
    std::streamsize available = source.in_avail();
    if (available <= 0) {
        output.flush();
        if (traits_type::eq_int_type(source.sgetc(), traits_type::eof())) return traits_type::eof();
        available = std::max<std::streamsize>(source.in_avail(), 1);
    }
    // No more than is at hand, so that this read does not wait either.
    const std::streamsize count = source.sgetn(chunk, std::min<std::streamsize>(available, sizeof chunk));
    if (count <= 0) return traits_type::eof();
    setg(chunk, chunk, chunk + count);
    return traits_type::to_int_type(chunk[0]);
}

}  // namespace console
