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
[[gnu::noinline]] std::vector<SortKey> readSortKeys(const TokenList& list) {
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
[[gnu::noinline]] std::optional<node::Group> readGroupList(const TokenList& list) {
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

// The levels of the infix operators, loosest first: "+" and "-"; intersect;
// "*", join, semijoin, antijoin and divide.
int levelOf(Infix op) {
    switch (op) {
        case Infix::unite:
        case Infix::subtract:
            return 0;
        case Infix::intersect:
            return 1;
        default:
            return 2;
    }
}

// The three ways a term is read. `start`: the first term of an expression,
// where select, project and rename are keywords before relation names.
// `operand`: after a form's list or an infix operator, a relation name first.
// `prefixOperand`: the same after the list of rename, sort or group and after
// distinct, where "(" opens an expression read with the start rules. `paren`:
// right after a parenthesised operand's "(", where a token that is neither a
// relation name, "(" nor a form is a name not found.
enum class Rules { start, operand, prefixOperand, paren };

enum class Form { select, project, rename, distinct, sort, group };

std::optional<Form> formKeyword(std::string_view token) {
    if (token == "select") return Form::select;
    if (token == "project") return Form::project;
    if (token == "rename") return Form::rename;
    if (token == "distinct") return Form::distinct;
    if (token == "sort") return Form::sort;
    if (token == "group") return Form::group;
    return std::nullopt;
}

class ExpressionParser {
public:
    ExpressionParser(TokenCursor& cursor, DBEngine& engine, int maxNesting)
        : cursor(cursor), engine(engine), maxNesting(maxNesting) {
        tree.nodes.reserve(typicalNodes);
    }

    // A reading that stops for good (the tokens run out, the nesting is too
    // deep, a fatal syntax error) throws StatementAbort on the way; it becomes
    // the last node, after everything the reading completed before it. The
    // operators still waiting for their right operand are not nodes.
    ExpressionTree parse() && {
        try {
            chain(Rules::start, 0);
        } catch (const StatementAbort& abort) {
            const bool fatal = abort.flow != Flow::carryOn;
            tree.add(GaveUp{abort.message, true, fatal ? GaveUp::Then::endRun : GaveUp::Then::endExpression});
        }
        return std::move(tree);
    }

private:
    // An infix operator read, with its left operand, waiting for its right one.
    struct Waiting {
        Infix op;
        NodeId left;
    };

    // term { op term }, the operators applied by level (tighter first) and
    // left to right within a level. The operators waiting for their right
    // operand are kept on `waiting` (shared by every nesting level, each using
    // the part above `base`), so a chain of any length reads without
    // recursion. A term where the reading gave up ends the chain; the
    // operators waiting then apply to its value.
    NodeId chain(Rules first, int depth) {
        const std::size_t base = waiting.size();
        NodeId value = term(first, depth);
        while (!stopped) {
            const std::optional<Infix> op = operatorNext();
            if (!op) break;
            cursor.take();
            while (waiting.size() > base && levelOf(waiting.back().op) >= levelOf(*op))
                value = applyWaiting(value);
            waiting.push_back({*op, value});
            value = term(Rules::operand, depth);
        }
        while (waiting.size() > base)
            value = applyWaiting(value);
        return value;
    }

    NodeId applyWaiting(NodeId right) {
        const Waiting top = waiting.back();
        waiting.pop_back();
        return tree.add(node::Binary{top.op, top.left, right});
    }

    // The infix operator that follows the last term, if any. Right after a
    // relation name read by the start or paren rules the statement needs that
    // token (its end is the unexpected end); after any other term the end of
    // the list ends the expression.
    std::optional<Infix> operatorNext() {
        if (!nameNeedsNext && cursor.atEnd()) return std::nullopt;
        nameNeedsNext = false;
        return infixAt(cursor, 0);
    }

    NodeId term(Rules rules, int depth) {
        nameNeedsNext = false;
        const std::string& token = cursor.peek();
        if (rules == Rules::start) {
            if (token == "select") return select(depth);
            if (token == "project") return project(depth);
            if (token == "rename") return rename(depth, true);
        }
        if (Relation* relation = engine.findTable(token)) {
            cursor.take();
            nameNeedsNext = rules == Rules::start || rules == Rules::paren;
            return reference(*relation);
        }
        if (token == "(") return parenthesised(depth, rules == Rules::prefixOperand ? Rules::start : Rules::paren);
        const std::optional<Form> form = formKeyword(token);
        if (rules == Rules::start) {
            if (form && (*form == Form::distinct || *form == Form::sort || *form == Form::group))
                return formAt(*form, depth, true);
            return missing(token);
        }
        // Elsewhere a form keyword begins a form only where the form can be
        // complete: distinct always, the others before their list's "(".
        if (form && (*form == Form::distinct || cursor.peekIs("(", 1))) {
            if (rules != Rules::paren) {
                // A form read as an operand nests one level deeper.
                checkNesting(depth);
                return formAt(*form, depth + 1, false);
            }
            return formAt(*form, depth, false);
        }
        if (rules == Rules::paren) {
            hints::noteNoRelation(cursor.take(), engine);
            return gaveUp(msg::relationNotFound, false);
        }
        return missing(token);
    }

    // The forms are kept out of line (as is parenthesised), so that the
    // frames on the stack for each level of nesting are those of the one form
    // being read, not of all of them: nesting to the limit must fit in a small
    // stack.
    NodeId formAt(Form form, int depth, bool first) {
        switch (form) {
            case Form::select:
                return select(depth);
            case Form::project:
                return project(depth);
            case Form::rename:
                return rename(depth, first);
            case Form::distinct:
                return distinct(depth);
            case Form::sort:
                return sort(depth);
            case Form::group:
                return group(depth);
        }
        return missing();
    }

    NodeId reference(Relation& relation) { return tree.add(node::RelationRef{&relation}); }
    // No operand here: the form or operator that needed it yields the default,
    // and nothing after it is read.
    NodeId missing() {
        stopped = true;
        return tree.add(node::Missing{});
    }
    // An operand that is no relation name: the same, with a hint.
    NodeId missing(const std::string& token) {
        hints::noteNoRelation(token, engine);
        return missing();
    }
    // The term yields the default relation here and nothing after it is read.
    NodeId gaveUp(const char* message, bool endsLine = true) {
        stopped = true;
        return tree.add(GaveUp{message, endsLine, GaveUp::Then::yieldDefault});
    }

    void checkNesting(int depth) const {
        if (depth >= maxNesting) throw StatementAbort{msg::nestedTooDeeply};
    }

    // `( expression )`, its first term read by `inner`; the ")" is consumed
    // when it is the next token, and is not required.
    [[gnu::noinline]] NodeId parenthesised(int depth, Rules inner) {
        checkNesting(depth);
        cursor.take();  // "("
        const NodeId value = chain(inner, depth + 1);
        if (!stopped) cursor.takeIf(")");
        nameNeedsNext = false;
        return value;
    }

    [[gnu::noinline]] NodeId select(int depth) {
        cursor.take();  // "select"
        if (!cursor.takeIf("(")) return gaveUp(nullptr);
        TokenList condition = cursor.takeUntil(")");
        const NodeId input = term(Rules::operand, depth);
        nameNeedsNext = false;
        return tree.add(node::Select{std::move(condition), input});
    }

    [[gnu::noinline]] NodeId project(int depth) {
        cursor.take();  // "project"
        if (!cursor.takeIf("(")) throw StatementAbort{msg::projectionSyntax, Flow::failRun};
        TokenList names = cursor.takeUntil(")");
        const NodeId input = term(Rules::operand, depth);
        nameNeedsNext = false;
        return tree.add(node::Project{std::move(names), input});
    }

    // Applied directly to a stored relation as the first term of an
    // expression, rename renames that relation in place; elsewhere a copy.
    [[gnu::noinline]] NodeId rename(int depth, bool first) {
        cursor.take();  // "rename"
        if (!cursor.takeIf("(")) throw StatementAbort{msg::renameSyntax, Flow::failRun};
        TokenList names;
        while (cursor.peek() != ")") {
            cursor.takeIf(",");
            names.push_back(cursor.take());
        }
        cursor.take();  // ")"
        const bool inPlace = first && engine.findTable(cursor.peek()) != nullptr;
        if (inPlace) hints::noteRenameInPlace(cursor.peek());
        const NodeId input = term(Rules::prefixOperand, depth);
        nameNeedsNext = false;
        return tree.add(node::Rename{std::move(names), input, inPlace});
    }

    [[gnu::noinline]] NodeId distinct(int depth) {
        cursor.take();  // "distinct"
        const NodeId input = term(Rules::prefixOperand, depth);
        nameNeedsNext = false;
        return tree.add(node::Distinct{input});
    }

    [[gnu::noinline]] NodeId sort(int depth) {
        cursor.take();  // "sort"
        if (!cursor.takeIf("(")) return gaveUp(msg::sortSyntax);
        std::vector<SortKey> keys = readSortKeys(cursor.takeUntil(")"));
        const NodeId input = term(Rules::prefixOperand, depth);
        nameNeedsNext = false;
        return tree.add(node::Sort{std::move(keys), input});
    }

    // The list's syntax is checked as soon as its ")" is read, before the operand.
    [[gnu::noinline]] NodeId group(int depth) {
        cursor.take();  // "group"
        if (!cursor.takeIf("(")) return gaveUp(msg::groupSyntax);
        std::optional<node::Group> grouping = readGroupList(cursor.takeUntil(")"));
        if (!grouping) return gaveUp(msg::groupSyntax);
        grouping->operand = term(Rules::prefixOperand, depth);
        nameNeedsNext = false;
        return tree.add(std::move(*grouping));
    }

    // Enough for most expressions, so that the list of nodes is allocated once.
    static constexpr std::size_t typicalNodes = 8;

    TokenCursor& cursor;
    DBEngine& engine;
    const int maxNesting;
    ExpressionTree tree;
    std::vector<Waiting> waiting;
    // The last term was a relation name read by the start or paren rules.
    bool nameNeedsNext = false;
    // The reading gave up at a term: nothing after it is read.
    bool stopped = false;
};

}  // namespace

ExpressionTree parseExpression(TokenCursor& cursor, DBEngine& engine, int maxNesting) {
    return ExpressionParser(cursor, engine, maxNesting).parse();
}

bool infixOperatorAt(const TokenCursor& cursor, std::size_t ahead) { return infixAt(cursor, ahead).has_value(); }
