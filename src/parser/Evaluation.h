#pragma once

// Parser-internal: the types the expression and condition evaluators share
// with the statement handlers.

#include <cstddef>
#include <optional>
#include <vector>

#include "engine/DBEngine.h"
#include "parser/Parser.h"
#include "parser/TokenCursor.h"

// What went wrong while a condition was evaluated, in the order it happened.
enum class ConditionProblem {
    attributeNotFound,  // a comparison names an attribute the relation lacks
    unexpectedEnd,      // a comparison is cut short
    notAnInteger,       // an ordering on a non-INTEGER attribute: fatal, ends the evaluation
};

// The rows that a condition selects, by row index into the input.
struct ConditionRows {
    std::vector<std::size_t> rows;
    bool unionEvaluated = false;  // an "||" was evaluated: the result is named "TEMP"
    bool rowsDropped = false;     // an "||" left out a row whose value was there already
    std::vector<ConditionProblem> problems;

    // Every comparison could be evaluated: UPDATE and DELETE may act on the rows.
    bool complete() const { return problems.empty(); }
    bool fatal() const { return !problems.empty() && problems.back() == ConditionProblem::notAnInteger; }
};
// Evaluates the condition tokens over the relation. Prints nothing. Stops
// early, with no rows, when an interrupt is requested.
ConditionRows evaluateCondition(const TokenList& tokens, const Relation& input);

// An "==" between an attribute of the first operand of a product and one of
// the second, as positions in each operand.
struct JoinEquality {
    std::size_t firstColumn;
    std::size_t secondColumn;
};
// The first such comparison of the condition among those that only "&&" joins
// from its start and that no "||" follows, with names resolved as the
// evaluator resolves them on the product. `product` has the product's attributes (its rows are not read), of
// which the first `firstWidth` are the first operand's. Every row that the
// condition selects from the product then satisfies this comparison.
std::optional<JoinEquality> joinEquality(const TokenList& tokens, const Relation& product, std::size_t firstWidth);
// Prints the messages of the problems, in order; when the last is fatal, aborts
// the statement with Flow::failRun.
void reportProblems(const ConditionRows& selected);

// A value the expression evaluator holds: a stored relation it only reads, or a
// relation it computed.
class Value {
public:
    static Value stored(const Relation& relation) {
        Value value;
        value.borrowed = &relation;
        return value;
    }
    static Value owned(Relation relation) {
        Value value;
        value.computed = std::move(relation);
        return value;
    }
    const Relation& get() const { return borrowed ? *borrowed : computed; }
    bool isComputed() const { return borrowed == nullptr; }
    // An independent relation: a copy of a stored one, or the computed one itself.
    // (Not a conditional expression: its common type is const, which would
    // copy the computed relation instead of moving it.)
    Relation release() && {
        if (borrowed) return *borrowed;
        return std::move(computed);
    }

private:
    Value() = default;
    const Relation* borrowed = nullptr;
    Relation computed;
};

// Whether the token `ahead` places on is an operator of `name op operand`.
bool infixOperatorAt(const TokenCursor& cursor, std::size_t ahead);
// select: the rows of the input that satisfy the condition, with its messages
// and stops; named as the input, or "TEMP" when an "||" was evaluated.
Value selectRows(const TokenList& conditionTokens, Value input);
// The same over productOf(first, second), built only when the condition needs
// every row of it (joinEquality finds no equality to join on).
Value selectFromProduct(const TokenList& conditionTokens, const Relation& first, const Relation& second);

// While it lives, remembers the names of the stored relations that `rename`
// renames in place, so that a statement that stops (a fatal error, an
// interrupt) can take its renames back and keep nothing of itself. Scopes nest
// with the statements of an OPEN; each forgets its own renames when it ends.
class StoredRenames {
public:
    StoredRenames();
    ~StoredRenames();
    StoredRenames(const StoredRenames&) = delete;
    StoredRenames& operator=(const StoredRenames&) = delete;
    // Gives back the names from before the renames of this scope, latest first.
    void undo();
    // Called before a stored relation is renamed in place; nothing outside a scope.
    static void record(Relation& relation);

private:
    std::size_t mark;
};

// Evaluates the expression at the cursor. A statement that runs out of tokens or
// nests too deeply prints its message and yields the default "TEMP" relation; a
// fatal error aborts the statement.
Value evaluateExpression(TokenCursor& cursor, DBEngine& engine);
