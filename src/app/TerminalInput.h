#pragma once

#include <array>
#include <streambuf>

// Standard input at a terminal, read with read(2) directly: a read that an
// interrupt cuts short ends like end of input when an interrupt was requested,
// so the console loop sees the request while it waits for a line (the
// standard streams retry such reads and would wait on).
class TerminalInput : public std::streambuf {
protected:
    int_type underflow() override;

private:
    std::array<char, 4096> buffer{};
};

// Makes SIGINT request an interrupt (common/Interrupt.h) instead of ending the
// process. Reads are not restarted after it, so that TerminalInput sees it.
void requestInterruptsOnSigint();

// Waits until standard input has bytes to read: true then, false when an
// interrupt was requested, before the wait or during it. SIGINT is let through
// only while it waits (pselect), so a Ctrl-C that comes just before the wait
// is not lost to a read that would then block on a line the terminal dropped.
bool waitForInput();
