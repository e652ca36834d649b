// The operator tree written out as text.
#include "parser/ExpressionTree.h"

#include <string_view>

namespace {

// Shared by Writer and Labeller, so describe and labelOf use the same words. The switch has no
// default, which lets a compiler warn about an operator left out; "?" is reached only by a value
// outside the enumeration.
std::string_view infixText(Infix op) {
    switch (op) {
        case Infix::unite:
            return "+";
        case Infix::subtract:
            return "-";
        case Infix::multiply:
            return "*";
        case Infix::intersect:
            return "intersect";
        case Infix::join:
            return "join";
        case Infix::semijoin:
            return "semijoin";
        case Infix::antijoin:
            return "antijoin";
        case Infix::divide:
            return "divide";
    }
    return "?";
}

std::string_view aggregateText(AggregateKind kind) {
    switch (kind) {
        case AggregateKind::count:
            return "count";
        case AggregateKind::sum:
            return "sum";
        case AggregateKind::min:
            return "min";
        case AggregateKind::max:
            return "max";
        case AggregateKind::avg:
            return "avg";
    }
    return "?";
}

// One blank between words and none at the ends: {"a", "==", "b"} gives "a == b", and an empty list
// gives "".
std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        if (!text.empty()) text += ' ';
        text += word;
    }
    return text;
}

// Ascending is the unmarked case: key a descending, then key b ascending, gives "a desc b".
std::string sortKeysText(const node::Sort& sort) {
    std::vector<std::string> keys;
    for (const SortKey& key : sort.keys)
        keys.push_back(key.name + (key.descending ? " desc" : ""));
    return joined(keys);
}

// The ":" is written even when a side is empty, so grouping names and aggregates can be told
// apart: grouping by dept with a sum of pay named total gives "dept : sum pay -> total".
std::string groupText(const node::Group& group) {
    std::vector<std::string> words = group.names;
    words.emplace_back(":");
    for (const Aggregate& aggregate : group.aggregates) {
        std::string word(aggregateText(aggregate.kind));
        if (!aggregate.attribute.empty()) word += ' ' + aggregate.attribute;
        if (aggregate.resultName) word += " -> " + *aggregate.resultName;
        words.push_back(std::move(word));
    }
    return joined(words);
}

// Indexed by the numeric value of GaveUp::Then, so the order must match yieldDefault,
// endExpression, endRun. A new enumerator needs its word at the same position.
constexpr std::string_view gaveUpWords[] = {"default", "end", "stop"};

// Writes one subtree by recursion, appending to a single string in reading order. Unlike the
// runner's loop, its stack use grows with the depth of the tree.
class Writer {
public:
    explicit Writer(const ExpressionTree& tree) : tree(tree) {}

    std::string of(NodeId id) {
        write(id);
        // Moves the result out and leaves the member unspecified, so a Writer serves for one call.
        return std::move(text);
    }

private:
    void write(NodeId id) {
        // Overload resolution picks the write() for the node's kind; a kind added to Node without
        // an overload here does not compile.
        std::visit([this](const auto& node) { this->write(node); }, tree.nodes[id]);
    }
    // The brackets stay even when the list is empty, so a form always reads form[list](operand).
    void operandOf(std::string_view form, const std::string& list, NodeId operand) {
        text += form;
        text += '[' + list + "](";
        write(operand);
        text += ')';
    }

    void write(const node::RelationRef& ref) { text += ref.relation->getTableName(); }
    void write(const node::Missing&) { text += "missing"; }
    void write(const node::GaveUp& gaveUp) {
        text += gaveUpWords[static_cast<int>(gaveUp.then)];
        // A null message is a silent default and leaves the bare word; otherwise the result looks
        // like stop("text"). The node's endsLine is not shown.
        if (gaveUp.message) text += "(\"" + std::string(gaveUp.message) + "\")";
    }
    void write(const node::Select& select) { operandOf("select", joined(select.condition), select.operand); }
    void write(const node::Project& project) { operandOf("project", joined(project.names), project.operand); }
    void write(const node::Rename& rename) {
        operandOf(rename.inPlace ? "rename-in-place" : "rename", joined(rename.names), rename.operand);
    }
    void write(const node::Binary& binary) { pair(infixText(binary.op), binary.left, binary.right); }
    void write(const node::EqualityJoin& join) { pair("join=", join.left, join.right); }
    // The parentheses are unconditional, so grouping needs no precedence rules: R - (S - T) comes
    // out as (R - (S - T)).
    void pair(std::string_view op, NodeId left, NodeId right) {
        text += '(';
        write(left);
        text += ' ';
        text += op;
        text += ' ';
        write(right);
        text += ')';
    }
    void write(const node::Distinct& distinct) {
        text += "distinct(";
        write(distinct.operand);
        text += ')';
    }
    void write(const node::Sort& sort) { operandOf("sort", sortKeysText(sort), sort.operand); }
    void write(const node::Group& group) { operandOf("group", groupText(group), group.operand); }

    const ExpressionTree& tree;
    std::string text;
};

// Each node's label, as the Writer writes the node without its operands.
struct Labeller {
    NodeLabel operator()(const node::RelationRef& ref) const { return {ref.relation->getTableName(), {}}; }
    NodeLabel operator()(const node::Missing&) const { return {"missing", {}}; }
    NodeLabel operator()(const node::GaveUp& gaveUp) const {
        // A null message becomes "", since building a std::string from a null pointer is
        // undefined.
        return {std::string(gaveUpWords[static_cast<int>(gaveUp.then)]), gaveUp.message ? gaveUp.message : ""};
    }
    NodeLabel operator()(const node::Select& select) const { return {"select", joined(select.condition)}; }
    NodeLabel operator()(const node::Project& project) const { return {"project", joined(project.names)}; }
    NodeLabel operator()(const node::Rename& rename) const {
        return {rename.inPlace ? "rename-in-place" : "rename", joined(rename.names)};
    }
    NodeLabel operator()(const node::Binary& binary) const { return {std::string(infixText(binary.op)), {}}; }
    NodeLabel operator()(const node::EqualityJoin&) const { return {"join=", {}}; }
    NodeLabel operator()(const node::Distinct&) const { return {"distinct", {}}; }
    NodeLabel operator()(const node::Sort& sort) const { return {"sort", sortKeysText(sort)}; }
    NodeLabel operator()(const node::Group& group) const { return {"group", groupText(group)}; }
};

}  // namespace

NodeLabel labelOf(const Node& node) { return std::visit(Labeller{}, node); }

// The two-operand kinds are tested first, as their fields are left and right. The visit then finds
// a single operand by the member name operand, at compile time. A new kind whose operands have
// other names would count as having none, so it needs its own test here.
NodeOperands operandIds(const Node& node) {
    if (const auto* binary = std::get_if<node::Binary>(&node)) return {{binary->left, binary->right}, 2};
    if (const auto* join = std::get_if<node::EqualityJoin>(&node)) return {{join->left, join->right}, 2};
    return std::visit(
        [](const auto& form) -> NodeOperands {
            if constexpr (requires { form.operand; }) {
                // The 0 only fills the array and is also a valid node id, so callers must go by
                // count.
                return {{form.operand, 0}, 1};
            } else {
                return {};
            }
        },
        node);
}

std::vector<NodeId> operandsOf(const Node& node) {
    const NodeOperands operands = operandIds(node);
    return {operands.ids.begin(), operands.ids.begin() + static_cast<std::ptrdiff_t>(operands.count)};
}

// The tree must have a node, since root() is the size less one. Nodes R, S and a final GaveUp that
// ends the run without a message give "R; S; stop".
std::string describe(const ExpressionTree& tree) {
    std::vector<bool> used(tree.nodes.size(), false);
    for (const Node& node : tree.nodes) {
        const NodeOperands operands = operandIds(node);
        for (std::size_t i = 0; i < operands.count; ++i)
            used[operands.ids[i]] = true;
    }
    std::string text;
    // Ascending ids are the order of running. The root is left out here because it comes last,
    // without a "; ".
    for (NodeId id = 0; id < tree.root(); ++id) {
        if (!used[id]) text += Writer(tree).of(id) + "; ";
    }
    return text + Writer(tree).of(tree.root());
}
