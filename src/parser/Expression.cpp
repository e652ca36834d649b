// The expression evaluator: reads an expression from the front of the tokens
// and evaluates each form as soon as it has read it. There is no syntax tree;
// one operator per level, nesting only to the right through parentheses.
#include <array>
#include <optional>
#include <string_view>

#include "common/Console.h"
#include "common/Messages.h"
#include "engine/Grouping.h"
#include "engine/Joins.h"
#include "engine/Operators.h"
#include "parser/Evaluation.h"
#include "parser/Report.h"

namespace {

// The operators of `name op operand`, by token.
enum class Infix { unite, subtract, multiply, intersect, join, semijoin, antijoin, divide };

struct InfixToken {
    std::string_view token;
    Infix op;
};

constexpr std::array<InfixToken, 8> infixTokens{{
    {"+", Infix::unite},
    {"-", Infix::subtract},
    {"*", Infix::multiply},
    {"intersect", Infix::intersect},
    {"join", Infix::join},
    {"semijoin", Infix::semijoin},
    {"antijoin", Infix::antijoin},
    {"divide", Infix::divide},
}};

std::optional<Infix> infixAt(const TokenCursor& cursor, std::size_t ahead) {
    for (const InfixToken& infix : infixTokens) {
        if (cursor.nextIs(infix.token, ahead)) return infix.op;
    }
    return std::nullopt;
}

// A sort list: keys with optional "," between them, each optionally followed
// by "asc" or "desc"; elsewhere those two are key names.
std::vector<SortKey> readSortKeys(const TokenList& list) {
    std::vector<SortKey> keys;
    bool afterKey = false;
    for (const std::string& token : list) {
        if (token == ",") {
            afterKey = false;
        } else if (afterKey && (token == "asc" || token == "desc")) {
            keys.back().descending = token == "desc";
            afterKey = false;
        } else {
            keys.push_back({token, false});
            afterKey = true;
        }
    }
    return keys;
}

struct GroupList {
    std::vector<std::string> names;
    std::vector<Aggregate> aggregates;
};

std::optional<AggregateKind> aggregateKind(std::string_view token) {
    if (token == "count") return AggregateKind::count;
    if (token == "sum") return AggregateKind::sum;
    if (token == "min") return AggregateKind::min;
    if (token == "max") return AggregateKind::max;
    if (token == "avg") return AggregateKind::avg;
    return std::nullopt;
}

// A group list: grouping names up to the first ":" ("," skipped), then the
// aggregates, separated by single ",": `count`, or sum, min, max or avg with an
// attribute, each optionally followed by "->" and a result name. Nothing when
// the list is not of that form.
std::optional<GroupList> readGroupList(const TokenList& list) {
    GroupList group;
    std::size_t i = 0;
    for (; i < list.size() && list[i] != ":"; ++i) {
        if (list[i] != ",") group.names.push_back(list[i]);
    }
    if (i == list.size()) return group;
    ++i;  // ":"
    const auto isSeparator = [&](std::size_t at) { return at < list.size() && list[at] == ","; };
    while (i < list.size()) {
        const auto kind = aggregateKind(list[i++]);
        if (!kind) return std::nullopt;
        Aggregate aggregate{*kind, {}, std::nullopt};
        if (*kind != AggregateKind::count) {
            if (i == list.size() || list[i] == "," || list[i] == "->") return std::nullopt;
            aggregate.attribute = list[i++];
        }
        if (i < list.size() && list[i] == "->") {
            if (++i == list.size() || list[i] == ",") return std::nullopt;
            aggregate.resultName = list[i++];
        }
        group.aggregates.push_back(std::move(aggregate));
        if (i == list.size()) break;
        if (!isSeparator(i) || ++i == list.size()) return std::nullopt;  // missing or trailing ","
    }
    return group;
}

// Parenthesised operands nest by recursion; deeper than this is refused so that
// no line can overflow the stack.
constexpr int maxNesting = 1000;

Value defaultResult() { return Value::owned(Relation(temporaryName)); }

// The value of an operator that may have been refused for memory (its message,
// and the default result) or interrupted (the statement stops).
Value built(Result<Relation> result) {
    stopIfInterrupted();
    if (result.status == Status::notEnoughMemory) {
        report(result.status);
        return defaultResult();
    }
    return Value::owned(std::move(result.value));
}

class ExpressionReader {
public:
    ExpressionReader(TokenCursor& cursor, DBEngine& engine) : cursor(cursor), engine(engine) {}

    // Dispatch on the first token: a keyword, a relation name, or "(".
    Value expression(int depth) {
        const std::string& first = cursor.peek();
        if (first == "select") return select(depth);
        if (first == "project") return project(depth);
        if (first == "rename") return rename(depth);
        if (const Relation* relation = engine.findTable(first)) {
            cursor.take();
            return operatorForm(Value::stored(*relation), depth);
        }
        if (first == "(") return parenthesised(depth);
        if (first == "distinct") return distinct(depth);
        if (first == "sort") return sort(depth);
        if (first == "group") return group(depth);
        return defaultResult();
    }

private:
    // The operand after select ( ... ), project ( ... ) and an operator: a
    // relation name, or a parenthesised operand; nothing for any other token.
    std::optional<Value> operand(int depth) {
        const std::string& token = cursor.peek();
        if (const Relation* relation = engine.findTable(token)) {
            cursor.take();
            return Value::stored(*relation);
        }
        if (token == "(") return parenthesised(depth);
        return std::nullopt;
    }

    // `( name ...`: the name is looked up without the relation-name test; the
    // closing ")" is neither required nor read.
    Value parenthesised(int depth) {
        std::optional<Value> left = parenthesisedName(depth);
        if (!left) return defaultResult();
        return operatorForm(std::move(*left), depth + 1);
    }

    // The "(" and the name after it: the stored relation, or the not-found
    // message and nothing.
    std::optional<Value> parenthesisedName(int depth) {
        if (depth >= maxNesting) throw StatementAbort{msg::nestedTooDeeply};
        cursor.take();  // "("
        const std::string& name = cursor.take();
        const Relation* relation = engine.findTable(name);
        if (!relation) {
            console::out() << msg::relationNotFound;
            return std::nullopt;
        }
        return Value::stored(*relation);
    }

    // `left` alone, or `left op operand` with one of the infix operators. A
    // name that took the final ";" leaves no token to test: the statement ran out.
    Value operatorForm(Value left, int depth) {
        const std::optional<Infix> op = infixAt(cursor, 0);
        if (!op) return left;
        cursor.take();
        std::optional<Value> right = operand(depth);
        if (!right) return defaultResult();
        return combine(*op, std::move(left), right->get());
    }

    // Every operator's value goes through built(): a refusal for memory or an
    // interrupt applies to all of them.
    Value combine(Infix op, Value left, const Relation& right) {
        switch (op) {
            case Infix::unite: {
                Result<Relation> united = unionOf(left.get(), right);
                return orFirst(std::move(united), std::move(left));
            }
            case Infix::subtract: {
                Result<Relation> difference = differenceOf(left.get(), right);
                return orFirst(std::move(difference), std::move(left));
            }
            case Infix::multiply:
                return built(productOf(left.get(), right));
            case Infix::intersect:
                return reported(intersection(left.get(), right));
            case Infix::join:
                return built(naturalJoin(left.get(), right));
            case Infix::semijoin:
                return built({semijoin(left.get(), right)});
            case Infix::antijoin:
                return built({antijoin(left.get(), right)});
            case Infix::divide:
                return reported(division(left.get(), right));
        }
        return defaultResult();
    }

    // Union and difference of operands that are not union-compatible: the
    // message, and the first operand itself.
    static Value orFirst(Result<Relation> result, Value first) {
        if (result.status != Status::unionIncompatible && result.status != Status::diffIncompatible) {
            return built(std::move(result));
        }
        report(result.status);
        return first;
    }

    // Prints the message of a failed operation; its relation is the result either way.
    static Value reported(Result<Relation> result) {
        stopIfInterrupted();
        report(result.status);
        return Value::owned(std::move(result.value));
    }

    Value select(int depth) {
        cursor.take();  // "select"
        if (!cursor.takeIf("(")) return defaultResult();
        const TokenList conditionTokens = cursor.takeUntil(")");
        if (cursor.peekIs("(")) {
            // `( name * operand )`: the product may not need building. A
            // parenthesised operand that fails is the default relation, which
            // the condition still runs over (and reports its names missing).
            std::optional<Value> left = parenthesisedName(depth);
            if (!left) return selectRows(conditionTokens, defaultResult());
            if (cursor.takeIf("*")) {
                std::optional<Value> right = operand(depth + 1);
                if (!right) return selectRows(conditionTokens, defaultResult());
                return selectFromProduct(conditionTokens, left->get(), right->get());
            }
            return selectRows(conditionTokens, operatorForm(std::move(*left), depth + 1));
        }
        std::optional<Value> input = operand(depth);
        if (!input) return defaultResult();
        return selectRows(conditionTokens, std::move(*input));
    }

    Value project(int depth) {
        cursor.take();  // "project"
        if (!cursor.takeIf("(")) throw StatementAbort{msg::projectionSyntax, Flow::failRun};
        const TokenList names = cursor.takeUntil(")");
        std::optional<Value> input = operand(depth);
        if (!input) return defaultResult();
        return Value::owned(projectionOf(names, input->get()));
    }

    Value rename(int depth) {
        cursor.take();  // "rename"
        if (!cursor.takeIf("(")) throw StatementAbort{msg::renameSyntax, Flow::failRun};
        TokenList names;
        while (cursor.peek() != ")") {
            cursor.takeIf(",");
            names.push_back(cursor.take());
        }
        cursor.take();  // ")"
        const std::string& token = cursor.peek();
        if (Relation* stored = engine.findTable(token)) {
            // Applied directly to a stored relation, rename renames it in place.
            cursor.take();
            StoredRenames::record(*stored);
            renameOrStop(names, *stored);
            return Value::stored(*stored);
        }
        if (token != "(") return defaultResult();
        if (depth >= maxNesting) throw StatementAbort{msg::nestedTooDeeply};
        cursor.take();
        // Only the temporary result gets the new names.
        Relation nested = expression(depth + 1).release();
        renameOrStop(names, nested);
        return Value::owned(std::move(nested));
    }

    // A rename whose names do not match the attributes ends the run.
    static void renameOrStop(const TokenList& names, Relation& relation) {
        const Status status = renameAttributes(names, relation);
        if (status == Status::ok) return;
        report(status);
        throw StatementAbort{nullptr, Flow::failRun};
    }

    // The operand of distinct, sort and group: a relation name, or "(" and an
    // expression of any form; nothing for any other token.
    std::optional<Value> prefixOperand(int depth) {
        const std::string& token = cursor.peek();
        if (const Relation* relation = engine.findTable(token)) {
            cursor.take();
            return Value::stored(*relation);
        }
        if (token != "(") return std::nullopt;
        if (depth >= maxNesting) throw StatementAbort{msg::nestedTooDeeply};
        cursor.take();
        return expression(depth + 1);
    }

    Value distinct(int depth) {
        cursor.take();  // "distinct"
        std::optional<Value> input = prefixOperand(depth);
        if (!input) return defaultResult();
        return built({distinctRows(input->get())});
    }

    // The tokens of the "( ... )" list after sort or group, up to its first ")";
    // nothing, after the form's syntax message, when no "(" follows.
    std::optional<TokenList> list(const char* syntaxMessage) {
        if (cursor.takeIf("(")) return cursor.takeUntil(")");
        console::endLine(syntaxMessage);
        return std::nullopt;
    }

    Value sort(int depth) {
        cursor.take();  // "sort"
        const std::optional<TokenList> tokens = list(msg::sortSyntax);
        if (!tokens) return defaultResult();
        const std::vector<SortKey> keys = readSortKeys(*tokens);
        std::optional<Value> input = prefixOperand(depth);
        if (!input) return defaultResult();
        return reported(sortRows(input->get(), keys));
    }

    Value group(int depth) {
        cursor.take();  // "group"
        const std::optional<TokenList> tokens = list(msg::groupSyntax);
        if (!tokens) return defaultResult();
        const std::optional<GroupList> grouping = readGroupList(*tokens);
        if (!grouping) {
            console::endLine(msg::groupSyntax);
            return defaultResult();
        }
        std::optional<Value> input = prefixOperand(depth);
        if (!input) return defaultResult();
        return reported(groupBy(input->get(), grouping->names, grouping->aggregates));
    }

    TokenCursor& cursor;
    DBEngine& engine;
};

struct StoredRename {
    Relation* relation;
    std::vector<std::string> names;
};

// The renames of the open scopes, oldest first, and how many scopes are open.
std::vector<StoredRename> storedRenames;
int openScopes = 0;

}  // namespace

StoredRenames::StoredRenames() : mark(storedRenames.size()) { ++openScopes; }

StoredRenames::~StoredRenames() {
    storedRenames.resize(mark);
    --openScopes;
}

void StoredRenames::undo() {
    while (storedRenames.size() > mark) {
        StoredRename& rename = storedRenames.back();
        auto& attributes = rename.relation->getAttributes();
        for (std::size_t i = 0; i < attributes.size() && i < rename.names.size(); ++i)
            attributes[i].setName(std::move(rename.names[i]));
        storedRenames.pop_back();
    }
}

void StoredRenames::record(Relation& relation) {
    if (openScopes > 0) storedRenames.push_back({&relation, relation.getAttributeNames()});
}

bool infixOperatorAt(const TokenCursor& cursor, std::size_t ahead) { return infixAt(cursor, ahead).has_value(); }

Value selectRows(const TokenList& conditionTokens, Value input) {
    const Relation& rows = input.get();
    const ConditionRows selected = evaluateCondition(conditionTokens, rows);
    stopIfInterrupted();
    reportProblems(selected);
    // Without "||" the rows keep their order, so all of them are the input
    // itself: a computed input is taken over instead of copied (unless it is
    // ragged, which the copy would even out).
    if (input.isComputed() && !selected.unionEvaluated && selected.rows.size() == rows.rowCount() &&
        rows.isRectangular())
        return input;
    Relation result = rows.withRows(selected.rows);
    if (selected.unionEvaluated) result.setTableName(temporaryName);
    return Value::owned(std::move(result));
}

Value selectFromProduct(const TokenList& conditionTokens, const Relation& first, const Relation& second) {
    // Every row the condition selects satisfies the equality, so the condition
    // gives the same rows, messages and stops over the product's rows that
    // satisfy it, in the product's order, as over the whole product.
    const Relation header = productOf(first.withoutRows(), second.withoutRows()).value;
    const std::optional<JoinEquality> equality = joinEquality(conditionTokens, header, first.getAttributes().size());
    if (!equality) return selectRows(conditionTokens, built(productOf(first, second)));
    return selectRows(conditionTokens,
                      built(equalityJoin(first, equality->firstColumn, second, equality->secondColumn)));
}

Value evaluateExpression(TokenCursor& cursor, DBEngine& engine) {
    try {
        Value value = ExpressionReader(cursor, engine).expression(0);
        stopIfInterrupted();  // a loop of the evaluation may have stopped early
        return value;
    } catch (const StatementAbort& abort) {
        if (abort.flow != Flow::carryOn) throw;
        console::endLine(abort.message);
        cursor.skipToEnd();
        return defaultResult();
    }
}
