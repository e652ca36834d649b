#pragma once

// Parser-internal: the types the expression and condition evaluators share
// with the statement handlers.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/DBEngine.h"
#include "parser/Parser.h"
#include "parser/TokenCursor.h"

struct ExpressionTree;

// What went wrong while a condition was evaluated, in the order it happened.
enum class ConditionProblem {
    attributeNotFound,  // a comparison names an attribute the relation lacks
    unexpectedEnd,      // a comparison is cut short
    notAnInteger,       // an ordering on a non-INTEGER attribute: fatal, ends the evaluation
};

// What follows a comparison.
enum class Connective { end, andThen, orElse };

// One comparison of a condition, its names resolved in the relation it was
// read over. A literal views the condition's tokens.
struct ComparisonReading {
    enum class Op { equal, notEqual, greaterOrEqual, lessOrEqual, greater, less, other };
    Op op = Op::other;
    std::optional<std::size_t> left;          // none: the attribute does not exist
    std::optional<std::size_t> rightColumn;   // an attribute operand
    std::optional<std::string_view> literal;  // a quoted operand; neither: no comparison
    bool cutShort = false;                    // fewer than three tokens were left
    Connective next = Connective::end;
};

// A condition read over a relation's attributes (its rows are not looked at):
// the chain of comparisons as the evaluator walks it, and its problems up to
// the first fatal one. Valid for every relation with those attributes; it
// views the tokens it was read from, which must outlive it.
struct ConditionReading {
    std::vector<ComparisonReading> comparisons;
    std::vector<ConditionProblem> problems;

    bool fatal() const { return !problems.empty() && problems.back() == ConditionProblem::notAnInteger; }
};
ConditionReading readCondition(const TokenList& tokens, const Relation& header);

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
// The rows of the input that the reading selects; `input` has the attributes
// the reading was made over. Prints nothing; no rows after a fatal problem.
// Stops early, with no rows, when an interrupt is requested.
ConditionRows selectedRows(const ConditionReading& reading, const Relation& input);
// Reads the condition tokens over the relation and selects its rows.
ConditionRows evaluateCondition(const TokenList& tokens, const Relation& input);

// An "==" between an attribute of the first operand of a product and one of
// the second, as positions in each operand.
struct JoinEquality {
    std::size_t firstColumn;
    std::size_t secondColumn;
};
// The first such comparison of a condition read over a product, among those
// that only "&&" joins from its start and that no "||" follows; the first
// `firstWidth` attributes are the first operand's. Every row that the
// condition selects from the product then satisfies this comparison.
std::optional<JoinEquality> joinEquality(const ConditionReading& reading, std::size_t firstWidth);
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
// and stops; named as the input, or "TEMP" when an "||" was evaluated. The
// reading, when given, is the condition's over the input's attributes.
Value selectRows(const TokenList& conditionTokens, Value input, const ConditionReading* reading = nullptr);
// The same over productOf(first, second), built only when the condition needs
// every row of it (joinEquality finds no equality to join on).
Value selectFromProduct(const TokenList& conditionTokens, const Relation& first, const Relation& second);

// A stored relation that `rename` renamed in place, with its names from before.
struct StoredRename {
    Relation* relation;
    std::vector<std::string> names;
};

// What the evaluation of expressions keeps from one statement to the next: the
// renames of stored relations that the open statements may take back, and the
// nesting limit. A Session holds the one its statements share.
struct ExpressionContext {
    // Parenthesised operands and forms read as operands nest by recursion
    // while an expression is read (a chain of operators does not);
    // deeper than this is refused so that no line can overflow the stack.
    int maxNesting = 1000;
    // The renames of the open scopes, oldest first, and how many scopes are open.
    std::vector<StoredRename> storedRenames;
    int openScopes = 0;
    // Called after each node of an operator tree has run, with its value (null
    // where an operand was missing), for a view of a query's steps (the web
    // page's). None in the console.
    void (*nodeRan)(const ExpressionTree& tree, std::size_t node, const Relation* value) = nullptr;
};

// While it lives, remembers the names of the stored relations that `rename`
// renames in place, so that a statement that stops (a fatal error, an
// interrupt) can take its renames back and keep nothing of itself. Scopes nest
// with the statements of an OPEN; each forgets its own renames when it ends.
class StoredRenames {
public:
    // Inline, as every statement opens one (a replayed INSERT too).
    explicit StoredRenames(ExpressionContext& context) : context(context), mark(context.storedRenames.size()) {
        ++context.openScopes;
    }
    ~StoredRenames() {
        if (context.storedRenames.size() > mark) context.storedRenames.resize(mark);
        --context.openScopes;
    }
    StoredRenames(const StoredRenames&) = delete;
    StoredRenames& operator=(const StoredRenames&) = delete;
    // Gives back the names from before the renames of this scope, latest first.
    void undo();
    // Called before a stored relation is renamed in place; nothing outside a scope.
    static void record(ExpressionContext& context, Relation& relation);

private:
    ExpressionContext& context;
    std::size_t mark;
};

// Evaluates the expression at the cursor: reads it into an operator tree
// (parser/ExpressionTree.h), rewrites the tree and runs it. A statement that
// runs out of tokens or nests too deeply prints its message and yields the
// default "TEMP" relation; a fatal error aborts the statement.
Value evaluateExpression(TokenCursor& cursor, DBEngine& engine, ExpressionContext& context);
// The same outside any statement, on a context of its own: a rename in place
// is not recorded, as no stopped statement can take it back.
Value evaluateExpression(TokenCursor& cursor, DBEngine& engine);
