/*
 * Reads standard input for a stream in a way that Ctrl-C can break off. The signal handler only
 * records a request; waitForInput notices it and returns false, and underflow turns that into end
 * of input. requestInterruptsOnSigint has to run first, or SIGINT keeps its earlier effect.
 */
#include "app/TerminalInput.h"

#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "common/Interrupt.h"

TerminalInput::int_type TerminalInput::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    while (true) {
        if (!waitForInput()) return traits_type::eof();
        const ssize_t count = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (count > 0) {
            setg(buffer.data(), buffer.data(), buffer.data() + count);
            return traits_type::to_int_type(buffer.front());
        }
        if (count == 0 || errno != EINTR || interruption::requested()) return traits_type::eof();
    }
}

bool waitForInput() {
    while (true) {
        sigset_t interrupt;
        sigset_t previous;
        sigemptyset(&interrupt);
        sigaddset(&interrupt, SIGINT);
        // SIGINT is blocked before the request is tested. One that arrives between the test and
        // pselect stays pending until pselect restores the previous mask, and then ends the wait
        // at once.
        sigprocmask(SIG_BLOCK, &interrupt, &previous);
        int ready = 0;
        if (!interruption::requested()) {
            fd_set input;
            FD_ZERO(&input);
            FD_SET(STDIN_FILENO, &input);
            ready = pselect(STDIN_FILENO + 1, &input, nullptr, nullptr, nullptr, &previous);
        }
        // Saved first because the sigprocmask call that follows may change errno.
        const int waitError = errno;
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        if (interruption::requested()) return false;
        if (ready > 0) return true;
        if (ready < 0 && waitError != EINTR) return true;  // let the read report the failure
    }
}

namespace {
extern "C" void onSigint(int) { interruption::request(); }
}  // namespace

void requestInterruptsOnSigint() {
    struct sigaction action {};
    action.sa_handler = onSigint;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART
    sigaction(SIGINT, &action, nullptr);
}
