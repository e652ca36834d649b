// The reading of an expression into its operator tree: the dispatch on the
// first token, the operands, and the lists of the forms. It looks relations up
// and consumes tokens exactly as the evaluation rules read them, and stops
// where they stop; what the reading has to say becomes a node, so that the run
// says it in its place.
#include <array>
#include <optional>
#include <string_view>

#include "common/Messages.h"
#include "parser/ExpressionTree.h"
#include "parser/Hints.h"

namespace {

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

// Throws StatementAbort (unexpected end) when the list ends there.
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
std::optional<node::Group> readGroupList(const TokenList& list) {
    node::Group group;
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

using node::GaveUp;

class ExpressionParser {
public:
    ExpressionParser(TokenCursor& cursor, DBEngine& engine, int maxNesting)
        : cursor(cursor), engine(engine), maxNesting(maxNesting) {
        tree.nodes.reserve(typicalNodes);
    }

    // A reading that stops for good (the tokens run out, the nesting is too
    // deep, a fatal syntax error) throws StatementAbort on the way; it becomes
    // the last node, after everything the reading completed before it.
    ExpressionTree parse() && {
        try {
            expression(0);
        } catch (const StatementAbort& abort) {
            const bool fatal = abort.flow != Flow::carryOn;
            tree.add(GaveUp{abort.message, true, fatal ? GaveUp::Then::endRun : GaveUp::Then::endExpression});
        }
        return std::move(tree);
    }

private:
    // Dispatch on the first token: a keyword, a relation name, or "(".
    NodeId expression(int depth) {
        const std::string& first = cursor.peek();
        if (first == "select") return select(depth);
        if (first == "project") return project(depth);
        if (first == "rename") return rename(depth);
        if (Relation* relation = engine.findTable(first)) {
            cursor.take();
            return operatorForm(reference(*relation), depth);
        }
        if (first == "(") return parenthesised(depth);
        if (first == "distinct") return distinct(depth);
        if (first == "sort") return sort(depth);
        if (first == "group") return group(depth);
        return missing(first);
    }

    NodeId reference(Relation& relation) { return tree.add(node::RelationRef{&relation}); }
    NodeId missing() { return tree.add(node::Missing{}); }
    // An operand that is no relation name: the default relation, with a hint.
    NodeId missing(const std::string& token) {
        hints::noteNoRelation(token, engine);
        return missing();
    }
    // The form yields the default relation here and nothing after it is read.
    NodeId gaveUp(const char* message, bool endsLine = true) {
        return tree.add(GaveUp{message, endsLine, GaveUp::Then::yieldDefault});
    }

    void checkNesting(int depth) const {
        if (depth >= maxNesting) throw StatementAbort{msg::nestedTooDeeply};
    }

    // The operand after select ( ... ), project ( ... ) and an operator: a
    // stored relation's name first, then a parenthesised operand; missing for
    // any other token.
    NodeId operand(int depth) {
        const std::string& token = cursor.peek();
        if (Relation* relation = engine.findTable(token)) {
            cursor.take();
            return reference(*relation);
        }
        if (token == "(") return parenthesised(depth);
        return missing(token);
    }

    // `( name ...`: the name is looked up without the relation-name test; the
    // closing ")" is neither required nor read.
    NodeId parenthesised(int depth) {
        checkNesting(depth);
        cursor.take();  // "("
        const std::string& name = cursor.take();
        Relation* relation = engine.findTable(name);
        if (!relation) {
            hints::noteNoRelation(name, engine);
            return gaveUp(msg::relationNotFound, false);
        }
        return operatorForm(reference(*relation), depth + 1);
    }

    // `left` alone, or `left op operand` with one of the infix operators. A
    // name that took the final ";" leaves no token to test: the statement ran out.
    NodeId operatorForm(NodeId left, int depth) {
        const std::optional<Infix> op = infixAt(cursor, 0);
        if (!op) return left;
        cursor.take();
        const NodeId right = operand(depth);
        return tree.add(node::Binary{*op, left, right});
    }

    NodeId select(int depth) {
        cursor.take();  // "select"
        if (!cursor.takeIf("(")) return gaveUp(nullptr);
        TokenList condition = cursor.takeUntil(")");
        const NodeId input = operand(depth);
        return tree.add(node::Select{std::move(condition), input});
    }

    NodeId project(int depth) {
        cursor.take();  // "project"
        if (!cursor.takeIf("(")) throw StatementAbort{msg::projectionSyntax, Flow::failRun};
        TokenList names = cursor.takeUntil(")");
        const NodeId input = operand(depth);
        return tree.add(node::Project{std::move(names), input});
    }

    NodeId rename(int depth) {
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
            hints::noteRenameInPlace(token);
            cursor.take();
            const NodeId input = reference(*stored);
            return tree.add(node::Rename{std::move(names), input, true});
        }
        if (token != "(") return tree.add(node::Rename{std::move(names), missing(), false});
        checkNesting(depth);
        cursor.take();
        // Only the temporary result gets the new names.
        const NodeId nested = expression(depth + 1);
        return tree.add(node::Rename{std::move(names), nested, false});
    }

    // The operand of distinct, sort and group: a relation name, or "(" and an
    // expression of any form; missing for any other token.
    NodeId prefixOperand(int depth) {
        const std::string& token = cursor.peek();
        if (Relation* relation = engine.findTable(token)) {
            cursor.take();
            return reference(*relation);
        }
        if (token != "(") return missing(token);
        checkNesting(depth);
        cursor.take();
        return expression(depth + 1);
    }

    NodeId distinct(int depth) {
        cursor.take();  // "distinct"
        const NodeId input = prefixOperand(depth);
        return tree.add(node::Distinct{input});
    }

    NodeId sort(int depth) {
        cursor.take();  // "sort"
        if (!cursor.takeIf("(")) return gaveUp(msg::sortSyntax);
        std::vector<SortKey> keys = readSortKeys(cursor.takeUntil(")"));
        const NodeId input = prefixOperand(depth);
        return tree.add(node::Sort{std::move(keys), input});
    }

    // The list's syntax is checked as soon as its ")" is read, before the operand.
    NodeId group(int depth) {
        cursor.take();  // "group"
        if (!cursor.takeIf("(")) return gaveUp(msg::groupSyntax);
        std::optional<node::Group> grouping = readGroupList(cursor.takeUntil(")"));
        if (!grouping) return gaveUp(msg::groupSyntax);
        grouping->operand = prefixOperand(depth);
        return tree.add(std::move(*grouping));
    }

    // Enough for most expressions, so that the list of nodes is allocated once.
    static constexpr std::size_t typicalNodes = 8;

    TokenCursor& cursor;
    DBEngine& engine;
    const int maxNesting;
    ExpressionTree tree;
};

}  // namespace

ExpressionTree parseExpression(TokenCursor& cursor, DBEngine& engine, int maxNesting) {
    return ExpressionParser(cursor, engine, maxNesting).parse();
}

bool infixOperatorAt(const TokenCursor& cursor, std::size_t ahead) { return infixAt(cursor, ahead).has_value(); }
