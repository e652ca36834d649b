// Rewrites of the operator tree before it runs.
#include "parser/ExpressionTree.h"

// sigma c (L x R) becomes sigma c (L join R) on the first "==" of c across
// the two sides: every row the select keeps satisfies that equality, so the
// join yields exactly the product's rows that can stay, in the product's
// order, and the select then gives the same rows, messages and stops. Which
// attributes the names of c denote is only certain once the sides have run
// (a computed side, a rename in place earlier in the statement), so the join
// node finds its equality then, and builds the product when there is none.
// A product with a missing side yields the default relation unbuilt, so it is
// left as it is.
void fuseSelectOverProduct(ExpressionTree& tree) {
    for (NodeId id = 0; id < tree.nodes.size(); ++id) {
        const auto* select = std::get_if<node::Select>(&tree.nodes[id]);
        if (!select) continue;
        const auto* product = std::get_if<node::Binary>(&tree.nodes[select->operand]);
        if (!product || product->op != Infix::multiply) continue;
        if (std::holds_alternative<node::Missing>(tree.nodes[product->left]) ||
            std::holds_alternative<node::Missing>(tree.nodes[product->right]))
            continue;
        tree.nodes[select->operand] = node::EqualityJoin{product->left, product->right, id};
    }
}
