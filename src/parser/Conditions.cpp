// The condition evaluator of select and WHERE: comparisons chained with "&&"
// and "||", grouped to the right, evaluated by row index over the input
// relation, which is only read.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

#include "common/Console.h"
#include "common/IntegerText.h"
#include "common/Interrupt.h"
#include "common/Messages.h"
#include "engine/RowSet.h"
#include "parser/Evaluation.h"
#include "parser/Literals.h"

namespace {

using Rows = std::vector<std::size_t>;

bool isOrdering(std::string_view op) { return op == ">=" || op == "<=" || op == ">" || op == "<"; }

bool ordered(std::string_view op, std::int32_t a, std::int32_t b) {
    if (op == ">=") return a >= b;
    if (op == "<=") return a <= b;
    if (op == ">") return a > b;
    return a < b;
}

// Whether a row with these two sides stays under the operator. A side that is
// no number never satisfies an ordering.
bool holds(std::string_view op, std::string_view left, std::string_view right) {
    if (op == "==") return left == right;
    if (op == "!=") return left != right;
    const auto a = readInt32(left);
    const auto b = readInt32(right);
    return a && b && ordered(op, *a, *b);
}

bool isComparisonOperator(std::string_view op) { return op == "==" || op == "!=" || isOrdering(op); }

// One comparison as the tokens give it: what its names resolve to in the
// relation. The right token is consumed only when it names an attribute or is
// quoted; otherwise it stays for the connective test.
struct Comparison {
    std::string_view op;
    std::optional<std::size_t> left;
    std::optional<std::size_t> rightColumn;
    std::optional<std::string_view> literal;
};

// REQUIRES: at least three tokens remain.
Comparison readComparison(TokenCursor& cursor, const AttributeLookup& lookup) {
    Comparison comparison;
    comparison.left = lookup.first(cursor.take());
    comparison.op = cursor.take();
    const std::string& rightToken = cursor.peek();
    if ((comparison.rightColumn = lookup.first(rightToken))) {
        cursor.take();
    } else if (isQuoted(rightToken)) {
        comparison.literal = unquote(rightToken);
        cursor.take();
    }
    return comparison;
}

class ConditionReader {
public:
    ConditionReader(const TokenList& tokens, const Relation& input) : cursor(tokens), input(input), lookup(input) {}

    // Evaluates the whole chain. "a && rest" evaluates rest over the rows of a;
    // "a || rest" is the union of the rows of a with rest over the same rows.
    // Grouped to the right, the unions L1 + (L2 + (... + last)) hold all rows of
    // L1, then each row of the later lists, in order, whose value is not there
    // yet: so they are merged as they come, in a loop, with no stack and no list
    // kept per comparison.
    ConditionRows evaluate() {
        Rows current(input.rowCount());
        for (std::size_t i = 0; i < current.size(); ++i)
            current[i] = i;
        Rows united;
        bool dropped = false;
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
                    dropped = true;
                }
            }
        };
        while (true) {
            // A safe point: the caller sees the request and drops the rows.
            if (interruption::requested()) return {};
            Rows selected = compare(current);
            if (!problems.empty() && problems.back() == ConditionProblem::notAnInteger) {
                ConditionRows result;
                result.problems = std::move(problems);
                return result;
            }
            if (cursor.takeIf("&&")) {
                current = std::move(selected);
            } else if (cursor.takeIf("||")) {
                unite(selected);
            } else {
                ConditionRows result;
                result.unionEvaluated = present.has_value();
                if (present) unite(selected);
                result.rowsDropped = dropped;
                result.problems = std::move(problems);
                result.rows = present ? std::move(united) : std::move(selected);
                return result;
            }
        }
    }

private:
    // One comparison over the given rows.
    Rows compare(const Rows& rows) {
        if (cursor.remaining() < 3) {
            problems.push_back(ConditionProblem::unexpectedEnd);
            cursor.skipToEnd();
            return {};
        }
        const Comparison comparison = readComparison(cursor, lookup);
        const std::string_view op = comparison.op;
        const auto left = comparison.left;
        const auto rightColumn = comparison.rightColumn;
        const std::string_view literal = comparison.literal.value_or(std::string_view());
        if (!left) {
            problems.push_back(ConditionProblem::attributeNotFound);
            return {};
        }
        if (!rightColumn && !comparison.literal) return rows;  // no comparison: every row stays, the token is left

        const auto& columns = input.getAttributes();
        if (isOrdering(op)) {
            const bool integers = columns[*left].getType() == types::integer &&
                                  (!rightColumn || columns[*rightColumn].getType() == types::integer);
            if (!integers) {
                problems.push_back(ConditionProblem::notAnInteger);
                return {};
            }
        }
        if (!isComparisonOperator(op)) return rows;

        const Attribute& leftAttribute = columns[*left];
        Rows kept;
        kept.reserve(rows.size());
        if (rightColumn) {
            const Attribute& rightAttribute = columns[*rightColumn];
            for (std::size_t row : rows) {
                if (holds(op, leftAttribute.cell(row), rightAttribute.cell(row))) kept.push_back(row);
            }
        } else if (op == "==" || op == "!=") {
            const bool equal = op == "==";
            for (std::size_t row : rows) {
                if ((leftAttribute.cell(row) == literal) == equal) kept.push_back(row);
            }
        } else if (const auto bound = readInt32(literal)) {
            for (std::size_t row : rows) {
                const auto value = readInt32(leftAttribute.cell(row));
                if (value && ordered(op, *value, *bound)) kept.push_back(row);
            }
        }
        return kept;
    }

    TokenCursor cursor;
    const Relation& input;
    const AttributeLookup lookup;
    std::vector<ConditionProblem> problems;
};

}  // namespace

ConditionRows evaluateCondition(const TokenList& tokens, const Relation& input) {
    return ConditionReader(tokens, input).evaluate();
}

std::optional<JoinEquality> joinEquality(const TokenList& tokens, const Relation& product, std::size_t firstWidth) {
    TokenCursor cursor(tokens);
    const AttributeLookup lookup(product);
    while (cursor.remaining() >= 3) {
        const Comparison comparison = readComparison(cursor, lookup);
        // One that an "||" follows is an alternative, no filter.
        if (cursor.peekIs("||")) break;
        if (comparison.op == "==" && comparison.left && comparison.rightColumn) {
            const std::size_t a = std::min(*comparison.left, *comparison.rightColumn);
            const std::size_t b = std::max(*comparison.left, *comparison.rightColumn);
            if (a < firstWidth && b >= firstWidth) return JoinEquality{a, b - firstWidth};
        }
        if (!cursor.takeIf("&&")) break;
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
