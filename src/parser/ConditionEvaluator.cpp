// The condition evaluator of select and WHERE: comparisons chained with "&&"
// and "||", grouped to the right. A condition is read once over the input's
// attributes (readCondition: what each name resolves to, where the chain ends,
// what goes wrong), then that reading selects rows by index from the input,
// which is only read.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <optional>
#include <span>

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

// Keeps the rows for which `keep` holds, in order, in place.
template <typename Keep>
void keepWhere(Rows& rows, Keep keep) {
    std::size_t kept = 0;
    for (const std::size_t row : rows) {
        rows[kept] = row;
        kept += keep(row) ? 1 : 0;
    }
    rows.resize(kept);
}

// Calls `use` with the comparison function of an ordering operator, so that
// the loop it runs is compiled for that operator.
template <typename Use>
void withOrdering(Op op, Use use) {
    switch (op) {
        case Op::greaterOrEqual:
            return use(std::greater_equal<>());
        case Op::lessOrEqual:
            return use(std::less_equal<>());
        case Op::greater:
            return use(std::greater<>());
        default:
            return use(std::less<>());
    }
}

// Keeps the rows, in order, that one comparison holds for. A side that is no
// number never satisfies an ordering.
void filter(const ComparisonReading& comparison, const Relation& input, Rows& rows) {
    if (comparison.cutShort || !comparison.left) return rows.clear();
    const auto rightColumn = comparison.rightColumn;
    // No right operand, or no comparison operator: every row stays.
    if ((!rightColumn && !comparison.literal) || comparison.op == Op::other) return;
    const Op op = comparison.op;
    const TextColumn& left = input.getAttributes()[*comparison.left].cellColumn();
    if (rightColumn) {
        const TextColumn& right = input.getAttributes()[*rightColumn].cellColumn();
        if (op == Op::equal) return keepWhere(rows, [&](std::size_t row) { return left.at(row) == right.at(row); });
        if (op == Op::notEqual) return keepWhere(rows, [&](std::size_t row) { return left.at(row) != right.at(row); });
        return withOrdering(op, [&](auto ordered) {
            keepWhere(rows, [&](std::size_t row) {
                const auto a = readInt32(left.at(row));
                const auto b = readInt32(right.at(row));
                return a && b && ordered(*a, *b);
            });
        });
    }
    const std::string_view literal = *comparison.literal;
    if (op == Op::equal) return keepWhere(rows, [&](std::size_t row) { return left.at(row) == literal; });
    if (op == Op::notEqual) return keepWhere(rows, [&](std::size_t row) { return left.at(row) != literal; });
    const auto bound = readInt32(literal);
    if (!bound) return rows.clear();
    withOrdering(op, [&, bound = *bound](auto ordered) {
        keepWhere(rows, [&](std::size_t row) {
            const auto value = readInt32(left.at(row));
            return value && ordered(*value, bound);
        });
    });
}

// The rows that every one of the comparisons holds for, in order, or nothing
// when interrupted. A block of rows at a time goes through the comparisons one
// after the other, so that the rows a comparison keeps stay few and in cache,
// and the interrupt request is looked at between blocks.
constexpr std::size_t blockRows = 4096;

std::optional<Rows> rowsOfAll(std::span<const ComparisonReading> comparisons, const Relation& input) {
    Rows selected;
    Rows block;
    block.reserve(blockRows);
    const std::size_t rows = input.rowCount();
    for (std::size_t start = 0; start < rows; start += blockRows) {
        if (interruption::requested()) return std::nullopt;
        block.resize(std::min(blockRows, rows - start));
        std::iota(block.begin(), block.end(), start);
        for (const ComparisonReading& comparison : comparisons) {
            if (block.empty()) break;
            filter(comparison, input, block);
        }
        selected.insert(selected.end(), block.begin(), block.end());
    }
    return selected;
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
    // The leading comparisons that "&&" joins select in one pass; when they
    // are the whole condition, their rows are the result.
    const std::span<const ComparisonReading> comparisons(reading.comparisons);
    std::size_t leading = 0;
    while (leading < comparisons.size() && comparisons[leading].next == Connective::andThen)
        ++leading;
    if (leading < comparisons.size() && comparisons[leading].next == Connective::end) ++leading;
    auto leadingRows = rowsOfAll(comparisons.first(leading), input);
    if (!leadingRows) return {};
    Rows current = std::move(*leadingRows);
    if (leading == comparisons.size()) {
        result.rows = std::move(current);
        return result;
    }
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
    for (const ComparisonReading& comparison : comparisons.subspan(leading)) {
        // A safe point: the caller sees the request and drops the rows.
        if (interruption::requested()) return {};
        Rows selected = current;
        filter(comparison, input, selected);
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
