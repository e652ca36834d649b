// The console session: the console loop and the line dispatch (every line,
// typed or replayed, is logged, split and handed to the handler of its
// statement), and the replay of database files.
#include "parser/Session.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <type_traits>

#include "common/Console.h"
#include "common/Interrupt.h"
#include "common/LineInput.h"
#include "common/Messages.h"
#include "parser/Evaluation.h"
#include "parser/Hints.h"
#include "parser/Literals.h"
#include "parser/Parser.h"
#include "parser/Report.h"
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
Flow runStatement(StatementRunner run, TokenCursor cursor, Session& session) {
    StoredRenames renames(session.expressions());
    const Flow flow = run(cursor, session).flow;
    if (flow == Flow::failRun || flow == Flow::interrupted) renames.undo();
    return flow;
}

// Keeps a file on the replay chain while its lines are replayed.
class ReplayScope {
public:
    ReplayScope(dbfile::ReplayChain& chain, std::filesystem::path file) : chain(chain) { chain.push(std::move(file)); }
    ~ReplayScope() { chain.pop(); }
    ReplayScope(const ReplayScope&) = delete;
    ReplayScope& operator=(const ReplayScope&) = delete;

private:
    dbfile::ReplayChain& chain;
};

// The hints of a statement, given after everything it wrote.
class GiveHints {
public:
    explicit GiveHints(const TokenList& tokens) : tokens(tokens) {}
    ~GiveHints() {
        try {
            hints::noteTokenMistakes(tokens);
            hints::give();
        } catch (...) {  // out of memory: the hints are dropped, the statement's outcome stands
        }
    }
    GiveHints(const GiveHints&) = delete;
    GiveHints& operator=(const GiveHints&) = delete;

private:
    const TokenList& tokens;
};

// Whether the literal is of the attribute's kind: quoted for a VARCHAR, not
// for an INTEGER.
bool fitsKind(const Attribute& attribute, std::string_view literal) {
    return (attribute.getType() == types::integer) != isQuoted(literal);
}

// The INSERT of one row of literals, `INSERT INTO name VALUES FROM ( v , v ) ;`
// with a value of the right kind for each attribute of the first relation of
// that name (commas optional), and nothing after the ")" but the ";". The
// first value's index; 0 when the line is anything else.
template <typename Tokens>
std::size_t literalRowInsert(const Tokens& tokens, const Relation*& target, DBEngine& engine) {
    constexpr std::size_t firstValue = 6;
    const std::size_t count = tokens.size();
    if (count < firstValue + 2 || tokens[0] != "INSERT" || tokens[1] != "INTO" || tokens[3] != "VALUES" ||
        tokens[4] != "FROM" || tokens[5] != "(" || tokens[count - 1] != ";" || tokens[count - 2] != ")")
        return 0;
    target = engine.findTable(tokens[2]);
    if (!target) return 0;
    std::size_t at = firstValue;
    for (const Attribute& attribute : target->getAttributes()) {
        if (at >= count - 2) return 0;
        if (!fitsKind(attribute, tokens[at])) return 0;
        ++at;
        if (tokens[at] == ",") ++at;
    }
    return at == count - 2 ? firstValue : 0;
}

// Whether the line is its tokens (views into it) joined by single spaces,
// none before or after.
bool joinedBySpaces(std::string_view line, const std::vector<std::string_view>& tokens) {
    const char* at = line.data();
    const char* const end = at + line.size();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (i > 0) {
            if (at == end || *at != ' ') return false;
            ++at;
        }
        if (tokens[i].data() != at) return false;
        at += tokens[i].size();
    }
    return at == end;
}

// Whether the line's first token may be INSERT: the lines worth splitting
// into views.
bool startsWithInsert(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    return first != std::string_view::npos && line.substr(first).starts_with("INSERT");
}

}  // namespace

Flow Session::dispatch(const TokenList& tokens) {
    const GiveHints giveHints(tokens);
    if (tokens.empty() || tokens.back() != ";") {
        console::endLine(msg::missingSemicolon);
        hints::noteMissingSemicolon(tokens);
        return Flow::carryOn;
    }
    const TokenCursor cursor(tokens);
    if (cursor.peekIs(exitKeyword)) {
        announceCommand(exitKeyword);
        statementStarts();
        return Flow::exitRun;
    }
    for (const Command& command : commands) {
        if (!cursor.peekIs(command.keyword)) continue;
        announceCommand(command.keyword);
        statementStarts();
        return runStatement(command.run, TokenCursor(tokens, 1), *this);
    }
    if (cursor.peekIs("<-", 1)) {
        announceQuery();
        statementStarts();
        return runStatement(runQuery, cursor, *this);
    }
    console::endLine(msg::notACommand);
    hints::noteNotACommand(tokens);
    return Flow::failRun;
}

namespace {

// A line that cannot be kept (logged and split) is refused and left out of
// the log, so that the session and a later SAVE go on as before it.
Flow refuseLine() {
    console::endLine(msg::notEnoughMemory);
    return Flow::carryOn;
}

}  // namespace

Flow Session::executeLine(const std::string& line) {
    if (!lineinput::roomForCopies(line.size())) return refuseLine();
    bool split = false;
    try {
        // Without hints, which read the tokens as strings, an INSERT line is
        // split into views of the line, which an INSERT of one row of
        // literals runs from.
        const bool viewed = !console::display().hints && startsWithInsert(line);
        // A line of a shape whose lines are such INSERTs is not split at all:
        // the log finds its values from the shape.
        const Relation* knownShapeTarget = nullptr;
        std::span<const std::string_view> knownValues;
        if (viewed && insertShape != noShape) {
            db.storeCommands(line);
            try {
                knownShapeTarget = insertOfKnownShape(knownValues);
                if (knownShapeTarget == nullptr) tokenizeViews(line, tokenViews);
            } catch (...) {
                db.dropLastCommand();
                throw;
            }
        } else if (viewed) {
            tokenizeViews(line, tokenViews);
            db.storeCommands(line);
        } else {
            db.storeCommands(line);
        }
        statementStarts();
        // A safe point between the lines of an OPEN: the interrupted line is
        // the last one logged, as for a statement stopped part-way.
        if (interruption::requested()) {
            console::endLine(msg::interrupted);
            return Flow::interrupted;
        }
        if (knownShapeTarget != nullptr) {
            split = true;
            return insertValues(knownValues, *knownShapeTarget, nullptr);
        }
        if (viewed) {
            if (const Relation* target = nullptr; const std::size_t values = literalRowInsert(tokenViews, target, db)) {
                split = true;
                const Flow flow = insertRow(tokenViews, values, *target);
                noteInsertShape(line, values, target->getAttributes().size());
                return flow;
            }
        }
        if (tokenLists.size() <= depth) tokenLists.emplace_back();
        TokenList& tokens = tokenLists[depth];
        try {
            tokenizeInto(line, tokens);
        } catch (...) {
            db.dropLastCommand();
            tokens.clear();
            throw;
        }
        split = true;
        struct Level {
            explicit Level(std::size_t& counter) : depth(counter) { ++depth; }
            ~Level() { --depth; }
            Level(const Level&) = delete;
            Level& operator=(const Level&) = delete;
            std::size_t& depth;
        } level(depth);
        if (const Relation* target = nullptr; const std::size_t values = literalRowInsert(tokens, target, db))
            return insertRow(tokens, values, *target);
        return dispatch(tokens);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    if (!split) return refuseLine();
    // Out of memory somewhere in the statement: what it built is gone with the
    // stack, the stored relations undo their partial changes, and the run goes
    // on with the next line.
    console::endLine(msg::notEnoughMemory);
    return Flow::carryOn;
}

template <typename Tokens>
Flow Session::insertRow(const Tokens& tokens, std::size_t firstValue, const Relation& target) {
    rowValues.clear();
    std::size_t at = firstValue;
    for (std::size_t j = 0; j < target.getAttributes().size(); ++j) {
        rowValues.emplace_back(tokens[at]);
        ++at;
        if (tokens[at] == ",") ++at;
    }
    // Views are read only without hints: nothing to note or give.
    if constexpr (std::is_same_v<Tokens, TokenList>) {
        return insertValues(rowValues, target, &tokens);
    } else {
        return insertValues(rowValues, target, nullptr);
    }
}

Flow Session::insertValues(std::span<const std::string_view> values, const Relation& target, const TokenList* hinted) {
    // What dispatch and the INSERT handler do for this line, without looking
    // the command up, copying the tokens left over, taking the renames of
    // stored relations (an INSERT of literals makes none) or building a row
    // of its own: the row is reused from line to line.
    std::optional<GiveHints> giveHints;
    if (hinted) giveHints.emplace(*hinted);
    if (!console::display().quiet) {
        static const std::string announcement = std::string(msg::commandHeader) + "INSERT\n";
        console::writeEnded(announcement);
    }
    statementStarts();
    const std::vector<Attribute>& attributes = target.getAttributes();
    row.resize(attributes.size());
    for (std::size_t j = 0; j < attributes.size(); ++j) {
        if (attributes[j].getType() == types::integer) {
            if (hinted) hints::noteIntegerValue(values[j], attributes[j].getName());
            row[j].assign(values[j]);
        } else {
            row[j].assign(unquote(values[j]));
        }
    }
    report(db.insertRow(target.getTableName(), row));
    return Flow::carryOn;
}

const Relation* Session::insertOfKnownShape(std::span<const std::string_view>& values) {
    const CommandLog& log = db.commandLog();
    if (log.shapeTriedFirst() != insertShape) return nullptr;
    // Views into the log's copy of the line: it then refers the line to the
    // row without reading it again.
    values = log.valuesOfLastLine();
    if (values.empty()) return nullptr;
    // What literalRowInsert checks of the relation, which may have changed.
    const Relation* const target = db.findTable(insertName);
    if (target == nullptr || target->getAttributes().size() != values.size()) return nullptr;
    for (std::size_t j = 0; j < values.size(); ++j) {
        if (!fitsKind(target->getAttributes()[j], values[j])) return nullptr;
    }
    return target;
}

void Session::noteInsertShape(std::string_view line, std::size_t firstValue, std::size_t valueCount) {
    insertShape = noShape;
    try {
        const CommandLog& log = db.commandLog();
        std::vector<std::string_view>& values = rowValues;
        if (!log.valuesLike(line, values) || values.size() != valueCount || !joinedBySpaces(line, tokenViews)) return;
        std::size_t at = firstValue;
        for (const std::string_view value : values) {
            if (value.data() != tokenViews[at].data() || value.size() != tokenViews[at].size()) return;
            ++at;
            if (tokenViews[at] == ",") ++at;
        }
        insertName = tokenViews[2];
        insertShape = log.shapeTriedFirst();
    } catch (const std::bad_alloc&) {
        // Not kept: the next lines of the shape are split as this one was.
    }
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

Flow Session::runConsole(std::istream& input) {
    const bool terminal = atTerminal();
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
        const lineinput::Read read = lineinput::readLine(input, line).read;
        if (terminal && interruption::requested()) {
            // Ctrl-C at the prompt: the line being typed is dropped.
            interruption::clear();
            input.clear();
            console::endLine();
            prompt();
            continue;
        }
        if (read == lineinput::Read::end) return Flow::carryOn;
        Flow flow = read == lineinput::Read::line ? executeLine(line) : refuseLine();
        if (terminal) flow = endStatementOnly(flow, db);
        if (flow != Flow::carryOn) return flow;
        prompt();
    }
}

Session::Replay Session::replay(const std::string& fileName) {
    dbfile::OpenedFile opened = dbfile::openForReplay(fileName, replaying);
    if (opened.status.failed()) return {std::move(opened.status)};
    const ReplayScope scope(replaying, opened.resolved);
    std::istream lines(opened.bytes.get());
    std::string line;
    while (true) {
        const lineinput::Line read = lineinput::readLine(lines, line);
        if (read.read == lineinput::Read::end) break;
        if (!read.lineFeed && opened.bytes->shrunk()) {
            // Cut short while being read: the replay ends with the last whole
            // line. A person at a terminal is told; scripts see the replay end.
            if (atTerminal())
                console::hint(fileName +
                              " was cut short while OPEN read it: the replay ended with its last whole line");
            break;
        }
        const Flow flow = read.read == lineinput::Read::line ? executeLine(line) : refuseLine();
        if (flow != Flow::carryOn) return {Status::ok, flow};
    }
    return {};
}

void StatementTranscript::restart() {
    current.clear();
    said.clear();
}

std::string StatementTranscript::text() const {
    return said.empty() || current.empty() ? said + current : said + ' ' + current;
}

std::streamsize StatementTranscript::xsputn(const char* text, std::streamsize count) {
    const char* p = text;
    const char* const end = text + count;
    while (p != end) {
        const char* const lineEnd = std::find(p, end, '\n');
        current.append(
            p, std::min<std::size_t>(static_cast<std::size_t>(lineEnd - p), kept - std::min(kept, current.size())));
        if (lineEnd == end) break;
        endLine();
        p = lineEnd + 1;
    }
    return count;
}

StatementTranscript::int_type StatementTranscript::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    xsputn(&byte, 1);
    return c;
}

void StatementTranscript::endLine() {
    if (!current.empty() && said.size() < kept) said += said.empty() ? current : " " + current;
    current.clear();
}

QuietReplay replayQuietly(const std::string& fileName, DBEngine& engine) {
    StatementTranscript transcript;
    const console::Redirect quiet(transcript);
    Session session(engine);
    session.keepTranscript(&transcript);
    Session::Replay replayed = session.replay(fileName);
    QuietReplay result{std::move(replayed.status), replayed.flow, 0, {}};
    if (result.flow != Flow::carryOn) {
        // Each line is logged before it runs: the log's size is the line.
        result.line = engine.commandLog().size();
        result.said = transcript.text();
    }
    return result;
}

// The calls of one line or one loop, each with a session of its own.

Flow runConsole(std::istream& input, DBEngine& engine, ConsoleInput from) {
    return Session(engine, from).runConsole(input);
}

Flow executeLine(const std::string& line, DBEngine& engine) { return Session(engine).executeLine(line); }

Flow dispatch(const TokenList& tokens, DBEngine& engine) { return Session(engine).dispatch(tokens); }
