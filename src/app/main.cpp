// The reldb console: prompts, reads one statement per line and hands it on.
#include <csignal>
#include <iostream>
#include <string>

#include "app/CommandLine.h"
#include "common/Console.h"
#include "common/Messages.h"
#include "engine/DBEngine.h"
#include "parser/Parser.h"

int main(int argc, char* argv[]) {
    std::ios::sync_with_stdio(false);
    if (const auto status = commandLine::answer({argv + 1, argv + argc}, std::cout, std::cerr)) return *status;
#ifdef SIGXFSZ
    // A file size limit then fails the write (reported by SAVE) instead of
    // killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    DBEngine engine;
    std::string line;
    std::ostream& out = console::out();
    out << msg::prompt << std::flush;
    while (std::getline(std::cin, line)) {
        parse(line, engine);
        out << msg::prompt << std::flush;
    }
    return 0;
}
