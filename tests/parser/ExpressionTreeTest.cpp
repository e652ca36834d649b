// The operator tree: what the parser builds for each form, where its reading
// gives up, the rewrite of a select over a product, and the order in which the
// runner says what the nodes have to say.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UnitSupport.h"
#include "common/Messages.h"
#include "engine/DBEngine.h"
#include "parser/ExpressionTree.h"
#include "parser/Parser.h"

namespace {

using unit::integer;
using unit::makeRelation;
using unit::outputOf;

struct TreeCase {
    std::string expression;
    std::string tree;      // describe() of the parsed tree
    std::string leftOver;  // the tokens the reading did not consume
};

class ExpressionTrees : public ::testing::Test {
protected:
    ExpressionTrees() {
        engine.createTable(makeRelation("R", {integer("a"), integer("b")}, {{"1", "2"}}));
        engine.createTable(makeRelation("S", {integer("b"), integer("c")}, {{"2", "3"}}));
    }

    // The tree of the expression, and the tokens left after its reading.
    std::pair<std::string, std::string> parsed(const std::string& expression, bool rewritten = false,
                                               int maxNesting = 1000) {
        const TokenList tokens = tokenize(expression);
        TokenCursor cursor(tokens);
        ExpressionTree tree = parseExpression(cursor, engine, maxNesting);
        if (rewritten) fuseSelectOverProduct(tree);
        std::string rest;
        for (const std::string& token : cursor.rest())
            rest += (rest.empty() ? "" : " ") + token;
        return {describe(tree), rest};
    }

    void expectTrees(const std::vector<TreeCase>& cases, bool rewritten) {
        for (const TreeCase& c : cases) {
            const auto [tree, rest] = parsed(c.expression, rewritten);
            EXPECT_EQ(tree, c.tree) << c.expression;
            EXPECT_EQ(rest, c.leftOver) << c.expression;
        }
    }

    DBEngine engine;
};

TEST_F(ExpressionTrees, EachFormIsOneNodeOverItsOperands) {
    expectTrees(
        {
            {"R ;", "R", ";"},
            {"R + S ;", "(R + S)", ";"},
            {"( R * ( S - R ) ) ;", "(R * (S - R))", ";"},
            {"R intersect ( S join R ) ;", "(R intersect (S join R))", ";"},
            {"R divide S ;", "(R divide S)", ";"},
            {"select ( a == \"1\" ) R ;", "select[a == \"1\"](R)", ";"},
            {"project ( a , b ) ( R + R ) ;", "project[a , b]((R + R))", ";"},
            {"rename ( x , y ) R ;", "rename-in-place[x y](R)", ";"},
            {"rename ( x y ) ( select ( a == b ) R ) ;", "rename[x y](select[a == b](R))", ";"},
            {"distinct ( R join S ) ;", "distinct((R join S))", ";"},
            {"sort ( a desc , b ) R ;", "sort[a desc b](R)", ";"},
            {"group ( a : count -> n , sum b ) R ;", "group[a : count -> n sum b](R)", ";"},
        },
        false);
}

// Forms bind tightest, then "*" and the joins, then intersect, then "+" and
// "-"; left to right within a level; any expression inside parentheses.
TEST_F(ExpressionTrees, OperatorsChainByPrecedenceLeftToRight) {
    expectTrees(
        {
            {"R + S - R ;", "((R + S) - R)", ";"},
            {"S semijoin R antijoin S ;", "((S semijoin R) antijoin S)", ";"},
            {"R + S * R ;", "(R + (S * R))", ";"},
            {"R * S + R ;", "((R * S) + R)", ";"},
            {"R - S intersect R join S ;", "(R - (S intersect (R join S)))", ";"},
            {"R join S intersect R divide S - R ;", "(((R join S) intersect (R divide S)) - R)", ";"},
            {"( R + S ) * R ;", "((R + S) * R)", ";"},
            {"select ( a == b ) R join S ;", "(select[a == b](R) join S)", ";"},
            {"project ( a ) R - project ( a ) S ;", "(project[a](R) - project[a](S))", ";"},
            {"distinct R + R ;", "(distinct(R) + R)", ";"},
            // The parenthesis ends at its ")" or before a token that is no operator.
            {"( R + S R ;", "(R + S)", "R ;"},
            {"R ) + S ;", "R", ") + S ;"},
        },
        false);
}

// The start, operand and paren rules: where a form keyword begins a form, and
// where a rename renames the stored relation in place.
TEST_F(ExpressionTrees, EachPlaceReadsItsTermByItsRules) {
    expectTrees(
        {
            // Operand: a form; select, project, rename, sort, group only before "(".
            {"project ( a ) select ( b == \"1\" ) R ;", "project[a](select[b == \"1\"](R))", ";"},
            {"R join sort ( a ) S ;", "(R join sort[a](S))", ";"},
            {"R + distinct distinct S ;", "(R + distinct(distinct(S)))", ";"},
            {"R + project a S ;", "(R + missing)", "project a S ;"},
            {"R + sort R ;", "(R + missing)", "sort R ;"},
            // Paren: a "(" or a form; any other token is a name not found.
            {"( ( R ) ) ;", "R", ";"},
            {"( select ( a == b ) R ) ;", "select[a == b](R)", ";"},
            {"( select R ) ;", "default(\"" + std::string(msg::relationNotFound) + "\")", "R ) ;"},
            // Rename in place only as the first term of an expression.
            {"rename ( x y ) R + R ;", "(rename-in-place[x y](R) + R)", ";"},
            {"R join rename ( x y ) S ;", "(R join rename[x y](S))", ";"},
            {"( rename ( x y ) S ) ;", "rename[x y](S)", ";"},
            {"sort ( a ) ( rename ( x y ) S ) ;", "sort[a](rename-in-place[x y](S))", ";"},
        },
        false);
}

// After a missing operand or a term that gave up, nothing is read: the
// operators waiting on the left apply to its default value.
TEST_F(ExpressionTrees, TheReadingStopsWhereItGivesUp) {
    expectTrees(
        {
            {"R + S * x - R ;", "(R + (S * missing))", "x - R ;"},
            {"select ( a == b ) x + R ;", "select[a == b](missing)", "x + R ;"},
            {"R + ( x + S ) - R ;", "(R + default(\"" + std::string(msg::relationNotFound) + "\"))", "+ S ) - R ;"},
            {"R * sort ( a ) ( sort R ) ) + S ;", "(R * sort[a](default(\"Sort syntax incorrect.\")))", "R ) ) + S ;"},
            {"R + ( S ;", "(R + S)", ";"},
        },
        false);
}

TEST_F(ExpressionTrees, AMissingOperandAndAReadingThatGivesUpAreNodes) {
    expectTrees(
        {
            // The form or operator over a missing operand yields the default.
            {"x ;", "missing", "x ;"},
            {"R + x ;", "(R + missing)", "x ;"},
            {"select ( a == b ) x ;", "select[a == b](missing)", "x ;"},
            {"rename ( x ) y ;", "rename[x](missing)", "y ;"},
            {"sort ( a ) project ;", "sort[a](missing)", "project ;"},
            // A term whose value is the default, said where it stands; the
            // forms around it apply to it and nothing after it is read.
            {"select x ;", "default", "x ;"},
            {"project ( a ) ( X + R ) ;", "project[a](default(\"" + std::string(msg::relationNotFound) + "\"))",
             "+ R ) ;"},
            {"sort R ;", "default(\"Sort syntax incorrect.\")", "R ;"},
            {"distinct ( group ( a : avg ) R ) ;", "distinct(default(\"Group syntax incorrect.\"))", "R ) ;"},
            // A reading that stops for good is the last node.
            {"project a R ;", "stop(\"Projection syntax incorrect.\")", "a R ;"},
            {"rename x R ;", "stop(\"Rename syntax incorrect.\")", "x R ;"},
            {"select ( a == \"1\" ;", "end(\"Syntax error! unexpected end of statement.\")", ""},
            {"rename ( x , ) R ;", "end(\"Syntax error! unexpected end of statement.\")", ""},
            // What the reading completed before it stands before it.
            {"R + ( S", "R; S; end(\"Syntax error! unexpected end of statement.\")", ""},
        },
        false);
}

TEST_F(ExpressionTrees, TheNestingLimitEndsTheExpression) {
    EXPECT_EQ(parsed("distinct ( distinct ( R ) ) ;", false, 2).first, "distinct(distinct(R))");
    EXPECT_EQ(parsed("distinct ( distinct ( distinct ( R ) ) ) ;", false, 2).first,
              "end(\"Syntax error! expression nested too deeply.\")");
    EXPECT_EQ(parsed("R + ( S + ( R + ( S ;", false, 2).first,
              "R; S; R; end(\"Syntax error! expression nested too deeply.\")");
}

// Forms read as operands count toward the limit as parentheses do; a chain of
// operators counts nothing.
TEST_F(ExpressionTrees, FormsAsOperandsNestAndChainsDoNot) {
    EXPECT_EQ(parsed("distinct distinct distinct R ;", false, 2).first, "distinct(distinct(distinct(R)))");
    EXPECT_EQ(parsed("distinct distinct distinct distinct R ;", false, 2).first,
              "end(\"Syntax error! expression nested too deeply.\")");
    EXPECT_EQ(parsed("R + select ( a == b ) ( R ) ;", false, 1).first,
              "R; end(\"Syntax error! expression nested too deeply.\")");
    EXPECT_EQ(parsed("R + S - R * S + R ;", false, 1).first, "(((R + S) - (R * S)) + R)");
}

// R + R + ... + R with 100,000 operators, and a mix of levels: read and run
// in one loop each, so neither the stack nor the time grows with recursion.
TEST_F(ExpressionTrees, ChainsOfAnyLengthAreEvaluated) {
    for (const char* step : {" + R", " * S - R join S semijoin R"}) {
        std::string line = "R";
        for (int i = 0; i < 100'000; ++i)
            line += step;
        const TokenList tokens = tokenize(line + " ;");
        TokenCursor cursor(tokens);
        ExpressionContext context;
        std::string shown;
        outputOf([&] { shown = evaluateExpression(cursor, engine, context).get().getTableName(); });
        EXPECT_EQ(shown, "TEMP");
        EXPECT_EQ(cursor.rest(), TokenList{";"});
    }
}

// A rename in place later in the statement does not change a value read
// before it: that value keeps the names it had.
TEST_F(ExpressionTrees, ARenameInPlaceLeavesEarlierValuesAsTheyWere) {
    const TokenList tokens = tokenize("R * sort ( x ) ( rename ( x y ) R ) ;");
    TokenCursor cursor(tokens);
    ExpressionContext context;
    EXPECT_EQ(evaluateExpression(cursor, engine, context).get().getAttributeNames(),
              (std::vector<std::string>{"a", "b", "x", "y"}));
    EXPECT_EQ(engine.findTable("R")->getAttributeNames(), (std::vector<std::string>{"x", "y"}));
}

TEST_F(ExpressionTrees, AStoredRelationNameIsAnOperandBeforeAParenthesis) {
    engine.createTable(makeRelation("(", {integer("a")}));
    engine.createTable(makeRelation("+", {integer("a")}));
    expectTrees(
        {
            {"select ( a == \"1\" ) ( * R ) ;", "(select[a == \"1\"](() * R)", ") ;"},
            {"project ( a ) ( ;", "project[a](()", ";"},
            {"rename ( a ) ( ;", "rename-in-place[a](()", ";"},
            {"sort ( a ) ( ;", "sort[a](()", ";"},
            {"( + ( ;", "(( + ()", ";"},
            {"+ + + ;", "(+ + +)", ";"},
            {"R * + ;", "(R * +)", ";"},
        },
        false);
}

TEST_F(ExpressionTrees, ASelectOverAProductBecomesASelectOverAJoin) {
    expectTrees(
        {
            {"select ( a == c ) ( R * S ) ;", "select[a == c]((R join= S))", ";"},
            // Only the product the select applies to directly.
            {"select ( a == c ) ( R * ( S * R ) ) ;", "select[a == c]((R join= (S * R)))", ";"},
            {"select ( a == c ) ( R * S * R ) ;", "select[a == c](((R * S) join= R))", ";"},
            {"rename ( x y z w ) ( select ( a == c ) ( R * S ) ) ;", "rename[x y z w](select[a == c]((R join= S)))",
             ";"},
            {"R + select ( a == c ) ( R * S ) * S ;", "(R + (select[a == c]((R join= S)) * S))", ";"},
            // A product with a missing side is no product.
            {"select ( a == c ) ( R * x ) ;", "select[a == c]((R * missing))", "x ) ;"},
            {"select ( a == c ) ( R + S ) ;", "select[a == c]((R + S))", ";"},
            {"project ( a ) ( R * S ) ;", "project[a]((R * S))", ";"},
        },
        true);
}

// The runner goes through the nodes in order: what stood before a node that
// ends the expression says its messages first, then that node its own.
TEST_F(ExpressionTrees, TheRunSaysEachNodesMessageInOrder) {
    ExpressionTree tree;
    const NodeId notFound = tree.add(node::GaveUp{msg::relationNotFound, false, node::GaveUp::Then::yieldDefault});
    const NodeId left = tree.add(node::RelationRef{engine.findTable("R")});
    tree.add(node::Binary{Infix::unite, left, notFound});
    tree.add(node::GaveUp{msg::unexpectedEnd, true, node::GaveUp::Then::endExpression});
    ExpressionContext context;
    bool ended = false;
    std::string shown;
    const std::string printed = outputOf([&] { shown = runExpression(tree, context, ended).get().getTableName(); });
    EXPECT_EQ(printed, std::string(msg::relationNotFound) + msg::unionIncompatible + msg::unexpectedEnd + "\n");
    EXPECT_TRUE(ended);
    EXPECT_EQ(shown, "TEMP");
}

TEST_F(ExpressionTrees, RenamesInPlaceAreTakenBackByTheirContext) {
    ExpressionContext context;
    const TokenList tokens = tokenize("rename ( x y ) R ;");
    {
        StoredRenames renames(context);
        TokenCursor cursor(tokens);
        EXPECT_EQ(evaluateExpression(cursor, engine, context).get().getAttributeNames(),
                  (std::vector<std::string>{"x", "y"}));
        EXPECT_EQ(engine.findTable("R")->getAttributeNames(), (std::vector<std::string>{"x", "y"}));
        renames.undo();
    }
    EXPECT_EQ(engine.findTable("R")->getAttributeNames(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(context.storedRenames.empty());
    EXPECT_EQ(context.openScopes, 0);
}

// What a view of a query's steps gets: every node's label and operands, and
// each node's value as it runs, in the tree's order.
struct RanNode {
    std::string op;
    std::string parameters;
    std::vector<NodeId> operands;
    std::size_t rows;
};
std::vector<RanNode> ranNodes;

void recordNode(const ExpressionTree& tree, std::size_t node, const Relation* value) {
    const NodeLabel label = labelOf(tree.nodes[node]);
    ranNodes.push_back({label.op, label.parameters, operandsOf(tree.nodes[node]), value ? value->rowCount() : 0});
}

TEST_F(ExpressionTrees, AViewOfTheStepsGetsEachNodesLabelOperandsAndValue) {
    engine.insertRow("R", {"3", "4"});
    ExpressionContext context;
    context.nodeRan = recordNode;
    ranNodes.clear();
    const TokenList tokens = tokenize("select ( a > \"1\" ) ( R join S ) ;");
    TokenCursor cursor(tokens);
    outputOf([&] { evaluateExpression(cursor, engine, context); });
    const std::vector<std::pair<std::string, std::string>> labels = {
        {"R", ""}, {"S", ""}, {"join", ""}, {"select", "a > \"1\""}};
    ASSERT_EQ(ranNodes.size(), labels.size());
    const std::vector<std::size_t> rows = {2, 1, 1, 0};
    for (std::size_t i = 0; i < ranNodes.size(); ++i) {
        EXPECT_EQ(std::make_pair(ranNodes[i].op, ranNodes[i].parameters), labels[i]) << i;
        EXPECT_EQ(ranNodes[i].rows, rows[i]) << i;
    }
    EXPECT_EQ(ranNodes[2].operands, (std::vector<NodeId>{0, 1}));
    EXPECT_EQ(ranNodes[3].operands, (std::vector<NodeId>{2}));
    EXPECT_TRUE(ranNodes[0].operands.empty());
}

}  // namespace
