#pragma once

// Parser-internal: the operator tree of one expression. The parser reads the
// tokens into it (ExpressionParser.cpp), a rewrite turns a select over a
// product into a select over a join (ExpressionRewrite.cpp), and the runner
// walks it (ExpressionRunner.cpp).
//
// The nodes are kept in the order the reading completes them: every node
// after its operands, left before right. That is the order in which they run,
// so the runner is one loop over the nodes, without recursion however deep the
// tree. A node that gives the reading up (running out of tokens, nesting too
// deeply, a fatal syntax error) is the last node, and the subtrees completed
// before it run before it, with their messages, whether or not they hang
// under it.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/Messages.h"
#include "engine/Grouping.h"
#include "parser/Evaluation.h"
#include "parser/Flow.h"
#include "parser/Parser.h"
#include "parser/TokenCursor.h"
#include "storage/Relation.h"

// A node's position in ExpressionTree::nodes.
using NodeId = std::uint32_t;

// The operators of `name op operand`.
enum class Infix { unite, subtract, multiply, intersect, join, semijoin, antijoin, divide };

namespace node {

// A stored relation, looked up while reading (nothing in one expression
// changes which relations exist).
struct RelationRef {
    Relation* relation;
};
// No operand where a form or an operator needed one: that form or operator
// yields the default relation instead of applying itself.
struct Missing {};
// The reading gave up here. `message` (none for a silent default) is printed
// when the run reaches the node, with a line end or without one.
struct GaveUp {
    enum class Then {
        yieldDefault,   // the node's value is the default relation; the forms around it apply to it
        endExpression,  // the whole expression yields the default relation
        endRun,         // a fatal error: the statement stops and the run ends
    };
    const char* message = nullptr;
    bool endsLine = true;
    Then then = Then::yieldDefault;
};
struct Select {
    TokenList condition;
    NodeId operand;
};
struct Project {
    TokenList names;
    NodeId operand;
};
// `inPlace`: applied directly to a stored relation, whose attributes it
// renames in the catalogue.
struct Rename {
    TokenList names;
    NodeId operand;
    bool inPlace = false;
};
struct Binary {
    Infix op;
    NodeId left;
    NodeId right;
};
// A product under a select (`filter`) whose condition may join its sides on
// an "==": the rewrite of a Binary multiply. It joins on the condition's
// equality across the sides when it has one, and builds the product otherwise;
// the select then applies the whole condition to fewer rows.
struct EqualityJoin {
    NodeId left;
    NodeId right;
    NodeId filter;
};
struct Distinct {
    NodeId operand;
};
struct Sort {
    std::vector<SortKey> keys;
    NodeId operand;
};
struct Group {
    std::vector<std::string> names;
    std::vector<Aggregate> aggregates;
    NodeId operand = 0;
};

}  // namespace node

using Node = std::variant<node::RelationRef, node::Missing, node::GaveUp, node::Select, node::Project, node::Rename,
                          node::Binary, node::EqualityJoin, node::Distinct, node::Sort, node::Group>;

struct ExpressionTree {
    std::vector<Node> nodes;  // operands before the nodes that use them; the root last

    NodeId root() const { return static_cast<NodeId>(nodes.size() - 1); }
    template <typename Kind>
    NodeId add(Kind&& node) {
        nodes.emplace_back(std::forward<Kind>(node));
        return root();
    }
};

// Reads the expression at the cursor into a tree, consuming its tokens as the
// expression evaluator's rules read them. Prints nothing: the messages of the
// reading are nodes. Never empty.
ExpressionTree parseExpression(TokenCursor& cursor, DBEngine& engine, int maxNesting);
// Turns every product that a select applies to directly into an EqualityJoin.
void fuseSelectOverProduct(ExpressionTree& tree);
// Runs the nodes in order and yields the root's value, printing the messages
// and stopping as the nodes say. A node that ends the expression makes the
// value the default relation, and is reported through `endedExpression`.
Value runExpression(const ExpressionTree& tree, ExpressionContext& context, bool& endedExpression);

// One node without its operands, in describe's words: the operator (a stored
// relation's name, for a relation) and its parameters as written. For views
// of a query's steps.
struct NodeLabel {
    std::string op;
    std::string parameters;
};
NodeLabel labelOf(const Node& node);
// The operands of a node, in order; operandIds without allocating.
std::vector<NodeId> operandsOf(const Node& node);
struct NodeOperands {
    std::array<NodeId, 2> ids{};
    std::size_t count = 0;
};
NodeOperands operandIds(const Node& node);

// The tree written out, one term per node, for tests and for looking at a
// query: `select[a == b](join=(R, S))`. Subtrees that run before a node that
// gave the reading up, without hanging under it, come first, each followed
// by "; ".
std::string describe(const ExpressionTree& tree);
