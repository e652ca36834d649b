#include "app/TerminalInput.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "common/Interrupt.h"

TerminalInput::int_type TerminalInput::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    while (true) {
        const ssize_t count = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (count > 0) {
            setg(buffer.data(), buffer.data(), buffer.data() + count);
            return traits_type::to_int_type(buffer.front());
        }
        if (count == 0 || errno != EINTR || interruption::requested()) return traits_type::eof();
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
