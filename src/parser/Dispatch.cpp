// The console loop and the line dispatch: every line, typed or replayed, is
// logged, split and handed to the handler of its statement.
#include <array>
#include <deque>
#include <new>
#include <stdexcept>
#include <string_view>

#include "common/Console.h"
#include "common/Interrupt.h"
#include "common/Messages.h"
#include "parser/Evaluation.h"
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

// The announcement of a command or a query, unless the console is quiet.
void announceCommand(std::string_view keyword) {
    if (console::display().quiet) return;
    console::out() << msg::commandHeader;
    console::endLine(keyword);
}
void announceQuery() {
    if (!console::display().quiet) console::endLine(msg::queryHeader);
}

// Runs the statement; one that stops takes back its renames of stored relations.
Flow runStatement(StatementRunner run, TokenCursor cursor, DBEngine& engine) {
    StoredRenames renames;
    const Flow flow = run(cursor, engine).flow;
    if (flow == Flow::failRun || flow == Flow::interrupted) renames.undo();
    return flow;
}

}  // namespace

Flow dispatch(const TokenList& tokens, DBEngine& engine) {
    if (tokens.empty() || tokens.back() != ";") {
        console::endLine(msg::missingSemicolon);
        return Flow::carryOn;
    }
    const TokenCursor cursor(tokens);
    if (cursor.peekIs(exitKeyword)) {
        announceCommand(exitKeyword);
        return Flow::exitRun;
    }
    for (const Command& command : commands) {
        if (!cursor.peekIs(command.keyword)) continue;
        announceCommand(command.keyword);
        return runStatement(command.run, TokenCursor(tokens, 1), engine);
    }
    if (cursor.peekIs("<-", 1)) {
        announceQuery();
        return runStatement(runQuery, cursor, engine);
    }
    console::endLine(msg::notACommand);
    return Flow::failRun;
}

Flow executeLine(const std::string& line, DBEngine& engine) {
    try {
        engine.storeCommands(line);
        // A safe point between the lines of an OPEN: the interrupted line is
        // the last one logged, as for a statement stopped part-way.
        if (interruption::requested()) {
            console::endLine(msg::interrupted);
            return Flow::interrupted;
        }
        // One token list per level of OPEN replays (a replayed line runs while
        // the OPEN's own tokens are in use), reused from line to line. A deque,
        // so that a deeper level's list never moves the lists of the levels
        // around it.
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
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // Out of memory somewhere in the statement: what it built is gone with the
    // stack, the stored relations undo their partial changes, and the run goes
    // on with the next line.
    console::endLine(msg::notEnoughMemory);
    return Flow::carryOn;
}

namespace {

// At a terminal a fatal error or an interrupt ends only the statement: its
// line, the last one logged (the replayed line, inside an OPEN), leaves the
// log, so that a later SAVE never writes a line that stops the replay.
Flow endStatementOnly(Flow flow, DBEngine& engine) {
    if (flow == Flow::failRun || flow == Flow::interrupted) {
        engine.dropLastCommand();
        flow = Flow::carryOn;
    }
    // A request that came after the statement's last safe point is spent.
    interruption::clear();
    return flow;
}

}  // namespace

Flow runConsole(std::istream& input, DBEngine& engine, ConsoleInput from) {
    const bool terminal = from != ConsoleInput::script;
    std::ostream& out = console::out();
    // The line editor shows the prompt itself; a quiet script has none, so
    // that only results and messages remain.
    const bool prompting =
        from == ConsoleInput::terminal || (from == ConsoleInput::script && !console::display().quiet);
    const auto prompt = [&] {
        if (prompting) out << msg::prompt;
    };
    std::string line;
    prompt();
    while (true) {
        const bool read = static_cast<bool>(std::getline(input, line));
        if (terminal && interruption::requested()) {
            // Ctrl-C at the prompt: the line being typed is dropped.
            interruption::clear();
            input.clear();
            console::endLine();
            prompt();
            continue;
        }
        if (!read) return Flow::carryOn;
        Flow flow = executeLine(line, engine);
        if (terminal) flow = endStatementOnly(flow, engine);
        if (flow != Flow::carryOn) return flow;
        prompt();
    }
}
