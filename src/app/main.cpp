// The reldb console: prompts, reads one statement per line and hands it on,
// and ends the run when a statement asks for it.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>

#include "app/CommandLine.h"
#include "app/TerminalInput.h"
#include "common/Console.h"
#include "engine/DBEngine.h"
#include "parser/Parser.h"

int main(int argc, char* argv[]) {
    std::ios::sync_with_stdio(false);
    if (const auto status = commandline::answer({argv + 1, argv + argc}, std::cout, std::cerr)) return *status;
    console::useStandardStreams();
#ifdef SIGXFSZ
    // A file size limit then fails the write (reported by SAVE) instead of
    // killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    DBEngine engine;
    Flow end = Flow::carryOn;
    if (isatty(STDIN_FILENO)) {
        // A session at a terminal lives until EXIT or end of input: Ctrl-C
        // stops the statement, and errors end the statement only.
        requestInterruptsOnSigint();
        TerminalInput terminal;
        console::FlushingInput flushing(terminal, std::cout);
        std::istream input(&flushing);
        end = runConsole(input, engine, ConsoleInput::terminal);
    } else {
        end = runConsole(std::cin, engine);
    }
    // Output that could not be written fails the run, as it fails the standard tools.
    const bool written = console::finish();
    if (end == Flow::carryOn) return written ? 0 : 1;  // end of input
    // EXIT or a fatal error: the run ends here, without destroying the engine.
    std::exit(written ? exitStatus(end) : 1);
}
