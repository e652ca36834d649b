#include "common/Console.h"

#include <cstdlib>
#include <iostream>
#include <utility>

namespace console {

namespace {
StopHandler& stopHandler() {
    static StopHandler handler;
    return handler;
}
}  // namespace

std::ostream& out() { return std::cout; }

void endLine(std::string_view text) {
    std::cout << text << '\n';
    std::cout.flush();
}

void stop(int status) {
    std::cout.flush();
    if (stopHandler()) stopHandler()(status);
    // The engine is deliberately not destroyed: the run ends here, at once.
    std::exit(status);
}

void setStopHandler(StopHandler handler) { stopHandler() = std::move(handler); }

}  // namespace console
