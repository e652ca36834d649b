#pragma once

// A console session: the state the shell keeps from line to line around the
// one engine. The engine holds the relations and the command log; the session
// holds what only the console needs: where its lines come from, the chain of
// database files that OPEN is replaying, and the token lists of the lines being
// run at each level of replay.
// It also holds the expression evaluator's state across statements: the
// renames of stored relations that a stopped statement takes back
// (StoredRenames in parser/Evaluation.h), shared by the lines of its replays.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <istream>
#include <span>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "common/Status.h"
#include "engine/DBEngine.h"
#include "engine/ReplayLog.h"
#include "parser/Evaluation.h"
#include "parser/Flow.h"
#include "parser/Parser.h"

// The first few hundred characters of what the console wrote for the
// statement being run, after its header ("Command: ..."), as one line: its
// lines joined by blanks, empty lines left out. What a quiet replay says about
// the line that ended it.
class StatementTranscript : public std::streambuf {
public:
    void restart();
    std::string text() const;

protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int_type overflow(int_type c) override;

private:
    static constexpr std::size_t kept = 300;
    void endLine();

    std::string current;
    std::string said;
};

class Session {
public:
    explicit Session(DBEngine& engine, ConsoleInput from = ConsoleInput::script) : db(engine), from(from) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    DBEngine& engine() { return db; }
    ExpressionContext& expressions() { return expressionState; }
    bool atTerminal() const { return from != ConsoleInput::script; }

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
    // While set, each statement restarts the transcript before its messages
    // (the console's output going there is the caller's Redirect).
    void keepTranscript(StatementTranscript* transcript) { said = transcript; }

private:
    void statementStarts() {
        if (said) said->restart();
    }
    // Runs a line that literalRowInsert recognised: the same output, hints and
    // rows as dispatch, with less work per line.
    // Tokens: a TokenList, or views into the line when hints are off.
    template <typename Tokens>
    Flow insertRow(const Tokens& tokens, std::size_t firstValue, const Relation& target);
    // The same from the values' tokens, with the tokens of the line when hints
    // are on.
    Flow insertValues(std::span<const std::string_view> values, const Relation& target, const TokenList* hinted);
    // After such an INSERT, read from views, joined by single spaces: when the
    // log's shape tried first is the line's, with values exactly the row's,
    // later lines of that shape are such INSERTs too, but for their values
    // (none holds a blank, so they split as this one did) and their
    // relation's kinds.
    void noteInsertShape(std::string_view line, std::size_t firstValue, std::size_t valueCount);
    // The relation the line just logged inserts into, when it is of that
    // shape and its values (then in `values`) are of the relation's kinds;
    // null otherwise.
    const Relation* insertOfKnownShape(std::span<const std::string_view>& values);

    DBEngine& db;
    ExpressionContext expressionState;
    ConsoleInput from;
    dbfile::ReplayChain replaying;
    // One token list per level of OPEN replays (a replayed line runs while the
    // OPEN's own tokens are in use), reused from line to line. A deque, so that
    // a deeper level's list never moves the lists of the levels around it.
    std::deque<TokenList> tokenLists;
    std::size_t depth = 0;
    StatementTranscript* said = nullptr;
    Tuple row;                                 // the fast INSERT's row, its cells' buffers reused
    std::vector<std::string_view> tokenViews;  // the fast INSERT's tokens, reused
    std::vector<std::string_view> rowValues;   // the values' tokens of the line being inserted
    // The log's shape of such INSERT lines, and their relation's name. The
    // log numbers its shapes for its life, which is the engine's.
    static constexpr std::size_t noShape = SIZE_MAX;
    std::size_t insertShape = noShape;
    std::string insertName;
};

// A database file replayed as OPEN replays it, with nothing shown.
struct QuietReplay {
    Status status;              // openFailed or openCycle: nothing was replayed
    Flow flow = Flow::carryOn;  // the Flow of the line that ended the replay early
    std::size_t line = 0;       // that line, as the command log counts it
    std::string said;           // what the console said for it (StatementTranscript)
};
// Replays the file (any path) on the engine, every line through executeLine,
// with the console's output kept from standard output. Stops at the first
// line that ends the run.
QuietReplay replayQuietly(const std::string& fileName, DBEngine& engine);
