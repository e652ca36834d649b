// A select over a product whose condition holds an "==" across the product's
// two sides is evaluated as a join, without the product. It must give exactly
// what the select over the built product gives: the same rows in the same
// order, the same result name and attributes, the same messages and the same
// stops. Checked on many generated relations and conditions.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "UnitSupport.h"
#include "engine/DBEngine.h"
#include "engine/Operators.h"
#include "parser/Evaluation.h"
#include "parser/NamedInterface.h"
#include "parser/Parser.h"

namespace {

using unit::CapturedOutput;
using unit::integer;
using unit::makeRelation;
using unit::Rows;
using unit::varchar;

// Everything a select shows: what it printed, how it stopped, and the result
// as SHOW displays it.
struct Outcome {
    std::string printed;
    std::string stop;  // the message of a fatal stop, if any
    std::string shown;

    bool operator==(const Outcome&) const = default;
};

template <typename Select>
Outcome outcomeOf(Select select) {
    Outcome outcome;
    CapturedOutput output;
    try {
        const Value result = select();
        outcome.printed = output.text();
        CapturedOutput shown;
        result.get().display();
        outcome.shown = shown.text();
    } catch (const StatementAbort& abort) {
        outcome.printed = output.text();
        outcome.stop = abort.message ? abort.message : "(no message)";
    }
    return outcome;
}

class Generator {
public:
    explicit Generator(unsigned seed) : random(seed) {}

    // 1 to 3 attributes named from a small pool, so that names repeat within
    // and across relations; 0 to 5 rows of cells that are numbers, numbers
    // written otherwise, and texts. Some sides have no rows.
    Relation relation(const std::string& name, const std::vector<std::string>& pool) {
        std::vector<Attribute> columns;
        const int width = pick(1, 3);
        for (int j = 0; j < width; ++j) {
            const std::string& attribute = oneOf(pool);
            columns.push_back(pick(0, 3) == 0 ? varchar(attribute) : integer(attribute));
        }
        Rows rows(static_cast<std::size_t>(pick(0, 2) == 0 ? 0 : pick(1, 5)));
        for (auto& row : rows) {
            for (int j = 0; j < width; ++j)
                row.push_back(oneOf(cells));
        }
        return makeRelation(name, columns, rows);
    }

    // 1 to 4 comparisons, mostly joined by "&&": attributes of either side or
    // none, literals, bare tokens, unknown operators, and now and then a
    // comparison cut short.
    TokenList condition() {
        TokenList tokens;
        const int comparisons = pick(1, 4);
        for (int i = 0; i < comparisons; ++i) {
            if (i > 0) tokens.push_back(pick(0, 4) == 0 ? "||" : "&&");
            if (pick(0, 2) == 0) {  // the join's form
                tokens.insert(tokens.end(), {oneOf(firstNames), "==", oneOf(secondNames)});
                continue;
            }
            tokens.push_back(pick(0, 9) == 0 ? "zz" : oneOf(names));
            tokens.push_back(oneOf(operators));
            const int right = pick(0, 19);
            if (right < 11) {
                tokens.push_back(pick(0, 9) == 0 ? "zz" : oneOf(names));
            } else if (right < 18) {
                tokens.push_back("\"" + oneOf(cells) + "\"");
            } else {
                tokens.push_back(right == 18 ? "30" : "\"");
            }
        }
        if (pick(0, 14) == 0) tokens.resize(tokens.size() - static_cast<std::size_t>(pick(1, 2)));
        return tokens;
    }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

private:
    const std::string& oneOf(const std::vector<std::string>& choices) {
        return choices[static_cast<std::size_t>(pick(0, static_cast<int>(choices.size()) - 1))];
    }

    std::mt19937 random;

public:
    const std::vector<std::string> names = {"id", "tid", "a", "b"};
    const std::vector<std::string> firstNames = {"id", "a", "b"};
    const std::vector<std::string> secondNames = {"tid", "a", "b"};

private:
    const std::vector<std::string> cells = {"1", "2", "3", "7", "07", "-1", "x", ""};
    const std::vector<std::string> operators = {"==", "==", "==", "==", "!=", "<", ">=", "<=", ">", "=~"};
};

TokenList selectTokens(const TokenList& condition, const TokenList& operand) {
    TokenList tokens = {"select", "("};
    tokens.insert(tokens.end(), condition.begin(), condition.end());
    tokens.push_back(")");
    tokens.insert(tokens.end(), operand.begin(), operand.end());
    tokens.push_back(";");
    return tokens;
}

TEST(FusedJoin, SameAsTheSelectOverTheProduct) {
    Generator generate(20261226);
    int joined = 0;
    constexpr int cases = 4000;
    for (int i = 0; i < cases; ++i) {
        DBEngine engine;
        engine.createTable(generate.relation("A", generate.firstNames));
        engine.createTable(generate.relation("B", generate.secondNames));
        engine.createTable(generate.relation("C", generate.secondNames));
        const Relation& a = *engine.findTable("A");
        const Relation& b = *engine.findTable("B");
        const Relation& c = *engine.findTable("C");
        const TokenList condition = generate.condition();
        // A * B, and the nested A * ( B * C ), whose second side is a product.
        const bool nested = generate.pick(0, 3) == 0;
        const TokenList operand =
            nested ? TokenList{"(", "A", "*", "(", "B", "*", "C", ")", ")"} : TokenList{"(", "A", "*", "B", ")"};
        const Relation second = nested ? productOf(b, c).value : b;
        const Relation product = productOf(a, second).value;
        if (joinEquality(readCondition(condition, product), a.getAttributes().size())) ++joined;

        const TokenList tokens = selectTokens(condition, operand);
        const Outcome fused = outcomeOf([&] {
            TokenCursor cursor(tokens);
            return evaluateExpression(cursor, engine);
        });
        const Outcome built = outcomeOf([&] { return selectRows(condition, Value::stored(product)); });
        std::string conditionText;
        for (const std::string& token : condition)
            conditionText += token + " ";
        ASSERT_EQ(fused, built) << "select ( " << conditionText << ") over\n"
                                << outcomeOf([&] { return Value::stored(product); }).shown;
    }
    // The generator must reach the join often, and the product path too.
    EXPECT_GT(joined, cases / 10);
    EXPECT_LT(joined, cases * 3 / 4);
}

TEST(FusedJoin, JoinEqualityOnlyInTheLeadingConjunction) {
    const Relation product =
        productOf(makeRelation("A", {integer("id"), integer("a")}), makeRelation("B", {integer("tid"), integer("id")}))
            .value;
    struct Case {
        TokenList condition;
        bool joins;
        std::size_t first;
        std::size_t second;
    };
    const std::vector<Case> cases = {
        {{"id", "==", "tid"}, true, 0, 0},
        {{"tid", "==", "a"}, true, 1, 0},
        // A's id is found first: the second id names nothing of B's.
        {{"id", "==", "id"}, false, 0, 0},
        {{"a", ">", "\"1\"", "&&", "a", "==", "tid", "&&", "a", "==", "\"2\"", "||", "id", "==", "id"}, true, 1, 0},
        // a == tid || ... is an alternative: rows that fail it may stay.
        {{"a", ">", "\"1\"", "&&", "a", "==", "tid", "||", "a", "==", "\"2\""}, false, 0, 0},
        {{"a", "==", "\"1\"", "||", "id", "==", "tid"}, false, 0, 0},
        {{"id", "!=", "tid"}, false, 0, 0},
        // The bare 30 is no operand; the chain ends at it.
        {{"a", ">", "30", "&&", "id", "==", "tid"}, false, 0, 0},
        {{"id", "==", "tid", "&&"}, true, 0, 0},
        {{"zz", "==", "tid", "&&", "a", "==", "tid"}, true, 1, 0},
    };
    for (const Case& c : cases) {
        const auto equality = joinEquality(readCondition(c.condition, product), 2);
        ASSERT_EQ(equality.has_value(), c.joins) << c.condition.size();
        if (!equality) continue;
        EXPECT_EQ(equality->firstColumn, c.first);
        EXPECT_EQ(equality->secondColumn, c.second);
    }
}

}  // namespace
