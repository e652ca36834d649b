#pragma once

// A console session: the state the shell keeps from line to line around the
// one engine. The engine holds the relations and the command log; the session
// holds what only the console needs: where its lines come from, the chain of
// database files that OPEN is replaying, and the token lists of the lines being
// run at each level of replay.
//
// The expression evaluator's own state across a statement (the renames of
// stored relations that a stopped statement takes back, StoredRenames in
// parser/Evaluation.h) still lives in parser/Expression.cpp; it belongs here.

#include <cstddef>
#include <deque>
#include <istream>
#include <string>

#include "common/Status.h"
#include "engine/DBEngine.h"
#include "engine/ReplayLog.h"
#include "parser/Flow.h"
#include "parser/Parser.h"

class Session {
public:
    explicit Session(DBEngine& engine, ConsoleInput from = ConsoleInput::script) : db(engine), from(from) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    DBEngine& engine() { return db; }
    bool atTerminal() const { return from == ConsoleInput::terminal; }

    // The console loop: the prompt, then one line at a time through executeLine,
    // until end of input or a line that ends the run. Returns the line's Flow,
    // or Flow::carryOn at end of input. At a terminal a fatal error or an
    // interrupt ends the statement only, and its line leaves the log.
    Flow runConsole(std::istream& input);
    // Logs the raw line, splits it and runs it. Typed and replayed lines alike.
    // A statement that runs out of memory prints so and leaves Flow::carryOn.
    Flow executeLine(const std::string& line);
    // Runs the statement of a token list: checks the final ";" and dispatches.
    Flow dispatch(const TokenList& tokens);

    // What a replay did: whether the file could be replayed, and the Flow of
    // the line that ended it early (Flow::carryOn when every line ran).
    struct Replay {
        Status status;
        Flow flow = Flow::carryOn;
    };
    // Replays the database file line by line through executeLine, with the
    // file on the replay chain while its lines run. A file that cannot be
    // read, or that is being replayed already, replays nothing: openFailed or
    // openCycle, with the file name.
    Replay replay(const std::string& fileName);
    const dbfile::ReplayChain& replays() const { return replaying; }

private:
    DBEngine& db;
    ConsoleInput from;
    dbfile::ReplayChain replaying;
    // One token list per level of OPEN replays (a replayed line runs while the
    // OPEN's own tokens are in use), reused from line to line. A deque, so that
    // a deeper level's list never moves the lists of the levels around it.
    std::deque<TokenList> tokenLists;
    std::size_t depth = 0;
};
