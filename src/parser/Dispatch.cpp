// The console loop and the line dispatch: every line, typed or replayed, is
// logged, split and handed to the handler of its statement.
#include <array>
#include <deque>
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

Flow dispatch(const TokenList& tokens, DBEngine& engine) {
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
    // One token list per level of OPEN replays (a replayed line runs while the
    // OPEN's own tokens are in use), reused from line to line. A deque, so that
    // a deeper level's list never moves the lists of the levels around it.
    static std::deque<TokenList> lists;
    static std::size_t depth = 0;
    if (lists.size() <= depth) lists.emplace_back();
    TokenList& tokens = lists[depth];
    tokenizeInto(line, tokens);
    struct Level {
        Level() { ++depth; }
        ~Level() { --depth; }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;
    } level;
    return dispatch(tokens, engine);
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
