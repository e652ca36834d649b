#pragma once

// The shell: the statement language (tokenizer, line dispatch, the expression
// and condition evaluators, the statement handlers and the records they fill)
// and the console loop. The only layer that prints and decides to stop. The
// statement language's named functions are in parser/NamedInterface.h.

#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/DBEngine.h"
#include "parser/Flow.h"
#include "storage/Relation.h"

// The white-space-separated tokens of one line, in order.
using TokenList = std::vector<std::string>;

// Where the console's lines come from. At a terminal a session keeps what it
// holds: a fatal error or an interrupt ends the statement, not the run, and an
// interrupt while a line is read drops that line. The input must then end a
// read that an interrupt cuts short (TerminalInput in app/). A line editor at
// a terminal (LineEditor in app/) shows the prompt itself.
enum class ConsoleInput { script, terminal, lineEditor };

// The console loop, one line and one token list, each in a session of its
// own (parser/Session.h): for callers that hold only the engine.
Flow runConsole(std::istream& input, DBEngine& engine, ConsoleInput from = ConsoleInput::script);
Flow executeLine(const std::string& line, DBEngine& engine);
Flow dispatch(const TokenList& tokens, DBEngine& engine);

TokenList tokenize(const std::string& line);
// The same into a list that may hold the tokens of an earlier line: its
// strings are reused, so a line of the same shape allocates nothing.
void tokenizeInto(const std::string& line, TokenList& tokens);
// The same as views into the line, valid while the line is: nothing copied.
void tokenizeViews(std::string_view line, std::vector<std::string_view>& tokens);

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
