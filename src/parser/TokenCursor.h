#pragma once

// Parser-internal: the one way statement handlers and evaluators walk a token
// list. Reading past the end throws StatementAbort, which the handler or the
// expression evaluator catches at its boundary, so no code reads beyond the
// last token.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Console.h"
#include "common/IntegerText.h"
#include "common/Messages.h"
#include "parser/Parser.h"

// Ends the reading of a statement or an expression early; `message` is printed
// with a line end where it is caught.
struct StatementAbort {
    const char* message;
};

class TokenCursor {
public:
    explicit TokenCursor(const TokenList& tokens, std::size_t position = 0) : tokens_(&tokens), position_(position) {}

    bool atEnd() const { return position_ >= tokens_->size(); }
    std::size_t remaining() const { return atEnd() ? 0 : tokens_->size() - position_; }
    std::size_t position() const { return position_; }

    // The next token; throws StatementAbort (unexpected end) when there is none.
    const std::string& peek() const;
    // Whether the token `ahead` places on is exactly the text; false past the end.
    bool peekIs(std::string_view text, std::size_t ahead = 0) const;
    // Consumes and returns the next token; throws at the end.
    const std::string& take();
    // Consumes the next token when it is exactly the text.
    bool takeIf(std::string_view text);
    // Consumes everything up to the first token that is exactly `end`, returning
    // the consumed tokens, and then consumes `end` too; throws when there is none.
    TokenList takeUntil(std::string_view end);
    void skipToEnd() { position_ = tokens_->size(); }

    // The tokens not consumed yet.
    TokenList rest() const;

private:
    const TokenList* tokens_;
    std::size_t position_;
};

// Runs a statement reader over the tokens; a statement that runs out of tokens
// prints the unexpected-end message. Returns the tokens left unconsumed.
template <typename Reader>
TokenList readStatement(const TokenList& tokens, Reader read);

// The value text of a quoted token: after the opening quote, up to the last
// quote; everything after the opening quote when it has no other.
std::string_view unquote(std::string_view token);
bool isQuoted(std::string_view token);


// The relation and rows that a condition selects, by row index into the input.
struct ConditionRows {
    std::vector<std::size_t> rows;
    bool unionEvaluated = false;  // an "||" was evaluated: the result is named "TEMP"
    bool diagnosed = false;       // a message was printed on the way
};
ConditionRows evaluateCondition(const TokenList& tokens, const Relation& input, DBEngine& engine);

// A value the expression evaluator holds: a stored relation it only reads, or a
// relation it computed.
class Value {
public:
    static Value stored(const Relation& relation) {
        Value value;
        value.stored_ = &relation;
        return value;
    }
    static Value owned(Relation relation) {
        Value value;
        value.owned_ = std::move(relation);
        return value;
    }
    const Relation& get() const { return stored_ ? *stored_ : owned_; }
    const Relation* storedRelation() const { return stored_; }
    // An independent relation: a copy of a stored one, or the computed one itself.
    Relation release() && { return stored_ ? *stored_ : std::move(owned_); }

private:
    Value() = default;
    const Relation* stored_ = nullptr;
    Relation owned_;
};

// Whether the token `ahead` places on is an operator of `name op operand`.
bool infixOperatorAt(const TokenCursor& cursor, std::size_t ahead);

// Evaluates the expression at the cursor. A statement that runs out of tokens or
// nests too deeply prints its message and yields the default "TEMP" relation.
Value evaluateExpression(TokenCursor& cursor, DBEngine& engine);

template <typename Reader>
TokenList readStatement(const TokenList& tokens, Reader read) {
    TokenCursor cursor(tokens);
    try {
        read(cursor);
    } catch (const StatementAbort& abort) {
        console::endLine(abort.message);
        cursor.skipToEnd();
    }
    return cursor.rest();
}
