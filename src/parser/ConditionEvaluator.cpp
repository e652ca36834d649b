// The condition evaluator of select and WHERE: comparisons chained with "&&"
// and "||", grouped to the right. A condition is read once over the input's
// attributes (readCondition: what each name resolves to, where the chain ends,
// what goes wrong), then that reading selects rows by index from the input,
// which is only read.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "common/Console.h"
#include "common/IntegerText.h"
#include "common/Interrupt.h"
#include "common/Messages.h"
#include "engine/RowSet.h"
#include "parser/Evaluation.h"
#include "parser/Hints.h"
#include "parser/Literals.h"

namespace {

using Rows = std::vector<std::size_t>;
using Op = ComparisonReading::Op;

Op operatorOf(std::string_view token) {
    if (token == "==") return Op::equal;
    if (token == "!=") return Op::notEqual;
    if (token == ">=") return Op::greaterOrEqual;
    if (token == "<=") return Op::lessOrEqual;
    if (token == ">") return Op::greater;
    if (token == "<") return Op::less;
    return Op::other;
}

bool isOrdering(Op op) { return op != Op::equal && op != Op::notEqual && op != Op::other; }

bool ordered(Op op, std::int32_t a, std::int32_t b) {
    switch (op) {
        case Op::greaterOrEqual:
            return a >= b;
        case Op::lessOrEqual:
            return a <= b;
        case Op::greater:
            return a > b;
        default:
            return a < b;
    }
}

// Whether a row with these two sides stays under the operator. A side that is
// no number never satisfies an ordering.
bool holds(Op op, std::string_view left, std::string_view right) {
    if (op == Op::equal) return left == right;
    if (op == Op::notEqual) return left != right;
    const auto a = readInt32(left);
    const auto b = readInt32(right);
    return a && b && ordered(op, *a, *b);
}

// One comparison as the tokens give it: what its names resolve to in the
// relation. The right token is consumed only when it names an attribute or is
// quoted; otherwise it stays for the connective test.
// REQUIRES: at least three tokens remain.
ComparisonReading readComparison(TokenCursor& cursor, const AttributeLookup& lookup) {
    ComparisonReading comparison;
    comparison.left = lookup.first(cursor.take());
    comparison.op = operatorOf(cursor.take());
    const std::string& rightToken = cursor.peek();
    if ((comparison.rightColumn = lookup.first(rightToken))) {
        cursor.take();
    } else if (isQuoted(rightToken)) {
        comparison.literal = unquote(rightToken);
        cursor.take();
    } else if (comparison.left && comparison.op != Op::other) {
        hints::note("the right side " + rightToken + " is neither an attribute nor a quoted value, so the " +
                    "comparison keeps every row; for the value, write " + hints::inQuotes(rightToken));
    }
    return comparison;
}

// The problem a comparison has over the relation's attributes, if any.
std::optional<ConditionProblem> problemOf(const ComparisonReading& comparison, const Relation& header) {
    if (comparison.cutShort) return ConditionProblem::unexpectedEnd;
    if (!comparison.left) return ConditionProblem::attributeNotFound;
    if (!comparison.rightColumn && !comparison.literal) return std::nullopt;
    if (!isOrdering(comparison.op)) return std::nullopt;
    const auto& columns = header.getAttributes();
    const bool integers = columns[*comparison.left].getType() == types::integer &&
                          (!comparison.rightColumn || columns[*comparison.rightColumn].getType() == types::integer);
    if (!integers) return ConditionProblem::notAnInteger;
    return std::nullopt;
}

// One comparison over the given rows.
Rows compare(const ComparisonReading& comparison, const Relation& input, const Rows& rows) {
    if (comparison.cutShort || !comparison.left) return {};
    const auto rightColumn = comparison.rightColumn;
    // No right operand, or no comparison operator: every row stays.
    if ((!rightColumn && !comparison.literal) || comparison.op == Op::other) return rows;
    const Op op = comparison.op;
    const Attribute& leftAttribute = input.getAttributes()[*comparison.left];
    Rows kept;
    kept.reserve(rows.size());
    if (rightColumn) {
        const Attribute& rightAttribute = input.getAttributes()[*rightColumn];
        for (std::size_t row : rows) {
            if (holds(op, leftAttribute.cell(row), rightAttribute.cell(row))) kept.push_back(row);
        }
    } else if (op == Op::equal || op == Op::notEqual) {
        const bool equal = op == Op::equal;
        const std::string_view literal = *comparison.literal;
        for (std::size_t row : rows) {
            if ((leftAttribute.cell(row) == literal) == equal) kept.push_back(row);
        }
    } else if (const auto bound = readInt32(*comparison.literal)) {
        for (std::size_t row : rows) {
            const auto value = readInt32(leftAttribute.cell(row));
            if (value && ordered(op, *value, *bound)) kept.push_back(row);
        }
    }
    return kept;
}

}  // namespace

ConditionReading readCondition(const TokenList& tokens, const Relation& header) {
    ConditionReading reading;
    TokenCursor cursor(tokens);
    const AttributeLookup lookup(header);
    while (true) {
        ComparisonReading comparison;
        if (cursor.remaining() < 3) {
            comparison.cutShort = true;
            cursor.skipToEnd();
        } else {
            const std::string& leftToken = cursor.peek();
            comparison = readComparison(cursor, lookup);
            if (!comparison.left) hints::noteNoAttribute(leftToken, header);
        }
        // An ordering on a non-INTEGER attribute ends the evaluation: no
        // problem after it is reported, though the chain is still read on.
        if (const auto problem = problemOf(comparison, header); problem && !reading.fatal()) {
            reading.problems.push_back(*problem);
            if (*problem == ConditionProblem::notAnInteger)
                hints::noteOrderingOnText(
                    header.getAttributes()[*comparison.left],
                    comparison.rightColumn ? &header.getAttributes()[*comparison.rightColumn] : nullptr);
        }
        if (cursor.takeIf("&&")) {
            comparison.next = Connective::andThen;
        } else if (cursor.takeIf("||")) {
            comparison.next = Connective::orElse;
        }
        reading.comparisons.push_back(comparison);
        if (comparison.next == Connective::end) return reading;
    }
}

// "a && rest" evaluates rest over the rows of a; "a || rest" is the union of
// the rows of a with rest over the same rows. Grouped to the right, the unions
// L1 + (L2 + (... + last)) hold all rows of L1, then each row of the later
// lists, in order, whose value is not there yet: so they are merged as they
// come, in a loop, with no stack and no list kept per comparison.
ConditionRows selectedRows(const ConditionReading& reading, const Relation& input) {
    ConditionRows result;
    result.problems = reading.problems;
    if (result.fatal()) return result;
    Rows current(input.rowCount());
    for (std::size_t i = 0; i < current.size(); ++i)
        current[i] = i;
    Rows united;
    std::optional<RowSet> present;
    auto unite = [&](const Rows& more) {
        if (!present) {
            present.emplace(input, input, more.size());
            united = more;
            for (std::size_t row : more)
                present->insert(0, row);
            return;
        }
        for (std::size_t row : more) {
            if (present->insert(0, row)) {
                united.push_back(row);
            } else {
                result.rowsDropped = true;
            }
        }
    };
    for (const ComparisonReading& comparison : reading.comparisons) {
        // A safe point: the caller sees the request and drops the rows.
        if (interruption::requested()) return {};
        Rows selected = compare(comparison, input, current);
        switch (comparison.next) {
            case Connective::andThen:
                current = std::move(selected);
                break;
            case Connective::orElse:
                unite(selected);
                break;
            case Connective::end:
                result.unionEvaluated = present.has_value();
                if (present) unite(selected);
                result.rows = present ? std::move(united) : std::move(selected);
                return result;
        }
    }
    return result;
}

ConditionRows evaluateCondition(const TokenList& tokens, const Relation& input) {
    return selectedRows(readCondition(tokens, input), input);
}

std::optional<JoinEquality> joinEquality(const ConditionReading& reading, std::size_t firstWidth) {
    for (const ComparisonReading& comparison : reading.comparisons) {
        // A problem before the end of the leading conjunction is reported the
        // same either way; one that an "||" follows is an alternative, no filter.
        if (comparison.cutShort || comparison.next == Connective::orElse) break;
        if (comparison.op == Op::equal && comparison.left && comparison.rightColumn) {
            const std::size_t a = std::min(*comparison.left, *comparison.rightColumn);
            const std::size_t b = std::max(*comparison.left, *comparison.rightColumn);
            if (a < firstWidth && b >= firstWidth) return JoinEquality{a, b - firstWidth};
        }
        if (comparison.next != Connective::andThen) break;
    }
    return std::nullopt;
}

void reportProblems(const ConditionRows& selected) {
    for (ConditionProblem problem : selected.problems) {
        switch (problem) {
            case ConditionProblem::attributeNotFound:
                console::out() << msg::attributeNotFound;
                break;
            case ConditionProblem::unexpectedEnd:
                console::endLine(msg::unexpectedEnd);
                break;
            case ConditionProblem::notAnInteger:
                throw StatementAbort{msg::notAnInteger, Flow::failRun};
        }
    }
}
