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
#include "parser/Parser.h"
#include "parser/TokenCursor.h"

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
        if (cursor.peekIs(infix.token, ahead)) return infix.op;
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

Value defaultResult() { return Value::owned(Relation("TEMP")); }

class ExpressionReader {
public:
    ExpressionReader(TokenCursor& cursor, DBEngine& engine) : cursor_(cursor), engine_(engine) {}

    // Dispatch on the first token: a keyword, a relation name, or "(".
    Value expression(int depth) {
        const std::string& first = cursor_.peek();
        if (first == "select") return select(depth);
        if (first == "project") return project(depth);
        if (first == "rename") return rename(depth);
        if (const Relation* relation = engine_.findTable(first)) {
            cursor_.take();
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
        const std::string& token = cursor_.peek();
        if (const Relation* relation = engine_.findTable(token)) {
            cursor_.take();
            return Value::stored(*relation);
        }
        if (token == "(") return parenthesised(depth);
        return std::nullopt;
    }

    // `( name ...`: the name is looked up without the relation-name test; the
    // closing ")" is neither required nor read.
    Value parenthesised(int depth) {
        if (depth >= maxNesting) throw StatementAbort{msg::nestedTooDeeply};
        cursor_.take();  // "("
        const std::string& name = cursor_.take();
        const Relation* relation = engine_.findTable(name);
        if (!relation) {
            console::out() << msg::relationNotFound;
            return defaultResult();
        }
        return operatorForm(Value::stored(*relation), depth + 1);
    }

    // `left` alone, or `left op operand` with one of the infix operators.
    Value operatorForm(Value left, int depth) {
        const std::optional<Infix> op = infixAt(cursor_, 0);
        if (!op) return left;
        cursor_.take();
        std::optional<Value> right = operand(depth);
        if (!right) return defaultResult();
        return combine(*op, left.get(), right->get());
    }

    Value combine(Infix op, const Relation& left, const Relation& right) {
        switch (op) {
            case Infix::unite:
                return Value::owned(engine_.setUnion(left, right));
            case Infix::subtract:
                return Value::owned(engine_.setDiff(left, right));
            case Infix::multiply:
                return Value::owned(engine_.crossProduct(left, right));
            case Infix::intersect:
                return reported(intersection(left, right));
            case Infix::join:
                return Value::owned(naturalJoin(left, right));
            case Infix::semijoin:
                return Value::owned(semijoin(left, right));
            case Infix::antijoin:
                return Value::owned(antijoin(left, right));
            case Infix::divide:
                return reported(division(left, right));
        }
        return defaultResult();
    }

    // Prints the message of a failed check; the relation is the result either way.
    static Value reported(MatchResult result) {
        if (result.failure != MatchFailure::none) {
            console::out() << (result.failure == MatchFailure::notUnionCompatible ? msg::intersectIncompatible
                                                                                  : msg::divisorNameMissing);
            console::out().flush();
        }
        return Value::owned(std::move(result.relation));
    }

    Value select(int depth) {
        cursor_.take();  // "select"
        if (!cursor_.takeIf("(")) return defaultResult();
        const TokenList conditionTokens = cursor_.takeUntil(")");
        std::optional<Value> input = operand(depth);
        if (!input) return defaultResult();
        return Value::owned(condition(conditionTokens, input->get(), engine_));
    }

    Value project(int depth) {
        cursor_.take();  // "project"
        if (!cursor_.takeIf("(")) {
            console::endLine(msg::projectionSyntax);
            console::stop(1);
        }
        const TokenList names = cursor_.takeUntil(")");
        std::optional<Value> input = operand(depth);
        if (!input) return defaultResult();
        return Value::owned(engine_.projection(names, input->get()));
    }

    Value rename(int depth) {
        cursor_.take();  // "rename"
        if (!cursor_.takeIf("(")) {
            console::endLine(msg::renameSyntax);
            console::stop(1);
        }
        TokenList names;
        while (cursor_.peek() != ")") {
            cursor_.takeIf(",");
            names.push_back(cursor_.take());
        }
        cursor_.take();  // ")"
        const std::string& token = cursor_.peek();
        if (Relation* stored = engine_.findTable(token)) {
            // Applied directly to a stored relation, rename renames it in place.
            cursor_.take();
            return Value::owned(engine_.rename(names, *stored));
        }
        if (token != "(") return defaultResult();
        if (depth >= maxNesting) throw StatementAbort{msg::nestedTooDeeply};
        cursor_.take();
        // Only the temporary result gets the new names.
        Relation nested = expression(depth + 1).release();
        return Value::owned(engine_.rename(names, nested));
    }

    // The operand of distinct, sort and group: a relation name, or "(" and an
    // expression of any form; nothing for any other token.
    std::optional<Value> prefixOperand(int depth) {
        const std::string& token = cursor_.peek();
        if (const Relation* relation = engine_.findTable(token)) {
            cursor_.take();
            return Value::stored(*relation);
        }
        if (token != "(") return std::nullopt;
        if (depth >= maxNesting) throw StatementAbort{msg::nestedTooDeeply};
        cursor_.take();
        return expression(depth + 1);
    }

    Value distinct(int depth) {
        cursor_.take();  // "distinct"
        std::optional<Value> input = prefixOperand(depth);
        if (!input) return defaultResult();
        return Value::owned(distinctRows(input->get()));
    }

    // The tokens of the "( ... )" list after sort or group, up to its first ")";
    // nothing, after the form's syntax message, when no "(" follows.
    std::optional<TokenList> list(const char* syntaxMessage) {
        if (cursor_.takeIf("(")) return cursor_.takeUntil(")");
        console::endLine(syntaxMessage);
        return std::nullopt;
    }

    Value sort(int depth) {
        cursor_.take();  // "sort"
        const std::optional<TokenList> tokens = list(msg::sortSyntax);
        if (!tokens) return defaultResult();
        const std::vector<SortKey> keys = readSortKeys(*tokens);
        std::optional<Value> input = prefixOperand(depth);
        if (!input) return defaultResult();
        SortResult sorted = sortRows(input->get(), keys);
        if (sorted.unknownKey) console::endLine(msg::sortNoAttribute);
        return Value::owned(std::move(sorted.relation));
    }

    Value group(int depth) {
        cursor_.take();  // "group"
        const std::optional<TokenList> tokens = list(msg::groupSyntax);
        if (!tokens) return defaultResult();
        const std::optional<GroupList> grouping = readGroupList(*tokens);
        if (!grouping) {
            console::endLine(msg::groupSyntax);
            return defaultResult();
        }
        std::optional<Value> input = prefixOperand(depth);
        if (!input) return defaultResult();
        GroupResult grouped = groupBy(input->get(), grouping->names, grouping->aggregates);
        if (grouped.failure == GroupFailure::unknownAttribute) console::endLine(msg::groupNoAttribute);
        if (grouped.failure == GroupFailure::notInteger) console::endLine(msg::groupNotInteger);
        return Value::owned(std::move(grouped.relation));
    }

    TokenCursor& cursor_;
    DBEngine& engine_;
};

}  // namespace

bool infixOperatorAt(const TokenCursor& cursor, std::size_t ahead) { return infixAt(cursor, ahead).has_value(); }

Value evaluateExpression(TokenCursor& cursor, DBEngine& engine) {
    try {
        return ExpressionReader(cursor, engine).expression(0);
    } catch (const StatementAbort& abort) {
        console::endLine(abort.message);
        cursor.skipToEnd();
        return defaultResult();
    }
}

ExpressionResult expression(TokenList tokens, DBEngine& engine) {
    TokenCursor cursor(tokens);
    Relation relation = evaluateExpression(cursor, engine).release();
    return ExpressionResult{cursor.rest(), std::move(relation)};
}
