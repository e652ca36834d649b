#pragma once

// The shell: the statement language (tokenizer, line dispatch, the expression
// and condition evaluators, the statement handlers and the records they fill)
// and the console loop. The only layer that prints and decides to stop.

#include <istream>
#include <string>
#include <vector>

#include "engine/DBEngine.h"
#include "parser/Flow.h"
#include "storage/Relation.h"

// The white-space-separated tokens of one line, in order.
using TokenList = std::vector<std::string>;

// What the expression evaluator returns: the tokens it did not consume and the
// value of the expression.
struct ExpressionResult {
    TokenList tokens;
    Relation relation;
};

// Where the console's lines come from. At a terminal a session keeps what it
// holds: a fatal error or an interrupt ends the statement, not the run, and an
// interrupt while a line is read drops that line. The input must then end a
// read that an interrupt cuts short (TerminalInput in app/). A line editor at
// a terminal (LineEditor in app/) shows the prompt itself.
enum class ConsoleInput { script, terminal, lineEditor };

// The console loop: the prompt, then one line at a time through executeLine,
// until end of input or a line that ends the run. Returns the line's Flow, or
// Flow::carryOn at end of input. Output is flushed before a read waits only
// when the input does it (console::FlushingInput, as main sets it up).
Flow runConsole(std::istream& input, DBEngine& engine, ConsoleInput from = ConsoleInput::script);
// Logs the raw line, splits it and runs it. Typed and replayed lines alike. A
// statement that runs out of memory prints so and leaves Flow::carryOn.
Flow executeLine(const std::string& line, DBEngine& engine);
// Runs the statement of a token list: checks the final ";" and dispatches.
Flow dispatch(const TokenList& tokens, DBEngine& engine);

TokenList tokenize(const std::string& line);
// The same into a list that may hold the tokens of an earlier line: its
// strings are reused, so a line of the same shape allocates nothing.
void tokenizeInto(const std::string& line, TokenList& tokens);
void displayTokenList(const TokenList& tokens);

// Named interface (parser/NamedInterface.cpp): the same work as the functions
// above and the statement runners, under the names of the statement language,
// with its contracts: a statement that ends the run ends the process there.
void parse(const std::string& line, DBEngine& engine);
void par_line(TokenList tokens, DBEngine& engine);
// Evaluates the relational-algebra expression at the front of the tokens.
ExpressionResult expression(TokenList tokens, DBEngine& engine);
// The rows of the relation that satisfy the condition tokens (the tokens between
// the parentheses of select or WHERE), as a new relation; the input is only read.
Relation condition(TokenList tokens, const Relation& relation, DBEngine& engine);
// Statement handlers: each takes the tokens after its keyword (";" included) and
// returns the tokens it did not consume. `query` takes the whole statement.
TokenList insertCMD(TokenList tokens, DBEngine& engine);
TokenList createCMD(TokenList tokens, DBEngine& engine);
TokenList deleteCMD(TokenList tokens, DBEngine& engine);
TokenList updateCMD(TokenList tokens, DBEngine& engine);
TokenList showCMD(TokenList tokens, DBEngine& engine);
[[noreturn]] TokenList exitCMD(TokenList tokens, DBEngine& engine);
TokenList openCMD(TokenList tokens, DBEngine& engine);
TokenList saveCMD(TokenList tokens, DBEngine& engine);
TokenList closeCMD(TokenList tokens, DBEngine& engine);
TokenList query(TokenList tokens, DBEngine& engine);

// Statement records: the parts of a statement as written, "~" until set.
class PRelation {
public:
    PRelation() = default;
    explicit PRelation(std::string name) : name(std::move(name)) {}
    void setPRelation(std::string newName) { name = std::move(newName); }
    std::string getName() const { return name; }

private:
    std::string name = "~";
};

class PAttribute {
public:
    void setPAttributeName(std::string newName) { name = std::move(newName); }
    void setPAttributeType(std::string newType) { type = std::move(newType); }
    void setPAttributeKey() { key = true; }
    void setPAttributeSize(int newSize) { size = newSize; }
    std::string getPAttribute() const { return name; }
    std::string getPAttributeType() const { return type; }
    bool getPAttributeKey() const { return key; }
    int getPAttributeSize() const { return size; }

private:
    std::string name = "~";
    std::string type = "~";
    bool key = false;
    int size = 0;
};
