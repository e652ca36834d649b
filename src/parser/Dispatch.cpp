// The console loop and the line dispatch: every line, typed or replayed, is
// logged, split and handed to the handler of its statement.
#include <array>
#include <string_view>

#include "common/Console.h"
#include "common/Messages.h"
#include "parser/Parser.h"
#include "parser/Statements.h"
#include "parser/TokenCursor.h"

namespace {

struct Command {
    std::string_view keyword;
    StatementRunner run;
};

const std::array<Command, 8> commands{{
    {"INSERT", runInsert},
    {"CREATE", runCreate},
    {"DELETE", runDelete},
    {"UPDATE", runUpdate},
    {"SHOW", runShow},
    {"OPEN", runOpen},
    {"SAVE", runSave},
    {"CLOSE", runClose},
}};

constexpr std::string_view exitKeyword = "EXIT";

}  // namespace

Flow dispatch(TokenList tokens, DBEngine& engine) {
    if (tokens.empty() || tokens.back() != ";") {
        console::endLine(msg::missingSemicolon);
        return Flow::carryOn;
    }
    const TokenCursor cursor(tokens);
    if (cursor.peekIs(exitKeyword)) {
        console::out() << msg::commandHeader;
        console::endLine(exitKeyword);
        return Flow::exitRun;
    }
    for (const Command& command : commands) {
        if (!cursor.peekIs(command.keyword)) continue;
        console::out() << msg::commandHeader;
        console::endLine(command.keyword);
        return command.run(TokenCursor(tokens, 1), engine).flow;
    }
    if (cursor.peekIs("<-", 1)) {
        console::endLine(msg::queryHeader);
        return runQuery(cursor, engine).flow;
    }
    console::endLine(msg::notACommand);
    return Flow::failRun;
}

Flow executeLine(const std::string& line, DBEngine& engine) {
    engine.storeCommands(line);
    return dispatch(tokenize(line), engine);
}

Flow runConsole(std::istream& input, DBEngine& engine) {
    std::ostream& out = console::out();
    std::string line;
    out << msg::prompt;
    while (std::getline(input, line)) {
        const Flow flow = executeLine(line, engine);
        if (flow != Flow::carryOn) return flow;
        out << msg::prompt;
    }
    return Flow::carryOn;
}
