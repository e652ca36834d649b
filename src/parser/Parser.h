#pragma once

// The statement language: tokenizer, line dispatch, the expression and
// condition evaluators, the statement handlers and the records they fill.

#include <string>
#include <vector>

#include "engine/DBEngine.h"
#include "storage/Relation.h"

// The white-space-separated tokens of one line, in order.
using TokenList = std::vector<std::string>;

// What the expression evaluator returns: the tokens it did not consume and the
// value of the expression.
struct ExpressionResult {
    TokenList tokens;
    Relation relation;
};

// Tokenizer and dispatch.
TokenList tokenize(const std::string& line);
void displayTokenList(const TokenList& tokens);
// Logs the raw line, splits it and dispatches it. Typed and replayed lines alike.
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
