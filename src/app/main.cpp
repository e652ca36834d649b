// The reldb console: prompts, reads one statement per line and hands it on,
// and ends the run when a statement asks for it.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>

#include "app/CommandLine.h"
#ifdef RELDB_LINE_EDITOR
#include "app/LineEditor.h"
#endif
#include "app/TerminalInput.h"
#include "common/Console.h"
#include "common/Messages.h"
#include "engine/DBEngine.h"
#include "parser/Parser.h"

namespace {

// Lines from the terminal: through the line editor when it is built and the
// terminal can be edited, otherwise as they come.
Flow runAtTerminal(DBEngine& engine) {
#ifdef RELDB_LINE_EDITOR
    if (isatty(STDOUT_FILENO) && LineEditor::usable()) {
        LineEditor editor(msg::prompt);
        console::FlushingInput flushing(editor, std::cout);
        std::istream input(&flushing);
        return runConsole(input, engine, ConsoleInput::lineEditor);
    }
#endif
    TerminalInput terminal;
    console::FlushingInput flushing(terminal, std::cout);
    std::istream input(&flushing);
    return runConsole(input, engine, ConsoleInput::terminal);
}

}  // namespace

int main(int argc, char* argv[]) {
    std::ios::sync_with_stdio(false);
    const commandline::Request request = commandline::read({argv + 1, argv + argc}, std::cout, std::cerr);
    if (request.exitStatus) return *request.exitStatus;
    const bool atTerminal = isatty(STDIN_FILENO) != 0;
    console::setDisplay({request.options.quiet, request.options.table, request.options.hints.value_or(atTerminal)});
    console::useStandardStreams();
#ifdef SIGXFSZ
    // A file size limit then fails the write (reported by SAVE) instead of
    // killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    DBEngine engine;
    Flow end = Flow::carryOn;
    if (atTerminal) {
        // A session at a terminal lives until EXIT or end of input: Ctrl-C
        // stops the statement, and errors end the statement only.
        requestInterruptsOnSigint();
        end = runAtTerminal(engine);
        // Ctrl-D at the prompt: the shell's prompt starts on a line of its own.
        if (end == Flow::carryOn) console::endLine();
    } else {
        end = runConsole(std::cin, engine);
    }
    // Output that could not be written fails the run, as it fails the standard tools.
    const bool written = console::finish();
    if (end == Flow::carryOn) return written ? 0 : 1;  // end of input
    // EXIT or a fatal error: the run ends here, without destroying the engine.
    std::exit(written ? exitStatus(end) : 1);
}
