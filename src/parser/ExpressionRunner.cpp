// The run of an operator tree: its nodes in order, each over the values of
// its operands, with the messages and stops of the operators.
#include <optional>

#include "common/Console.h"
#include "common/Messages.h"
#include "engine/Grouping.h"
#include "engine/Joins.h"
#include "engine/Operators.h"
#include "parser/ExpressionTree.h"
#include "parser/Hints.h"
#include "parser/Report.h"

namespace {

Value defaultResult() { return Value::owned(Relation(temporaryName)); }

// The value of an operator that may have been refused for memory (its message,
// and the default result) or interrupted (the statement stops).
Value built(Result<Relation> result) {
    stopIfInterrupted();
    if (result.status == Status::notEnoughMemory) {
        report(result.status);
        return defaultResult();
    }
    return Value::owned(std::move(result.value));
}

// Prints the message of a failed operation; its relation is the result either way.
Value reported(Result<Relation> result) {
    stopIfInterrupted();
    report(result.status);
    return Value::owned(std::move(result.value));
}

// Union and difference of operands that are not union-compatible: the
// message, and the first operand itself.
Value orFirst(Result<Relation> result, Value first, const Relation& second) {
    if (result.status != Status::unionIncompatible && result.status != Status::diffIncompatible) {
        return built(std::move(result));
    }
    report(result.status);
    hints::noteIncompatible(first.get(), second);
    return first;
}

// Every operator's value goes through built() or reported(): a refusal for
// memory or an interrupt applies to all of them.
Value combine(Infix op, Value left, const Relation& right) {
    switch (op) {
        case Infix::unite: {
            Result<Relation> united = unionOf(left.get(), right);
            return orFirst(std::move(united), std::move(left), right);
        }
        case Infix::subtract: {
            Result<Relation> difference = differenceOf(left.get(), right);
            return orFirst(std::move(difference), std::move(left), right);
        }
        case Infix::multiply:
            return built(productOf(left.get(), right));
        case Infix::intersect:
            return reported(intersection(left.get(), right));
        case Infix::join:
            return built(naturalJoin(left.get(), right));
        case Infix::semijoin:
            return built({semijoin(left.get(), right)});
        case Infix::antijoin:
            return built({antijoin(left.get(), right)});
        case Infix::divide:
            return reported(division(left.get(), right));
    }
    return defaultResult();
}

// A rename whose names do not match the attributes ends the run.
void renameOrStop(const TokenList& names, Relation& relation) {
    const Status status = renameAttributes(names, relation);
    if (status == Status::ok) return;
    report(status);
    throw StatementAbort{nullptr, Flow::failRun};
}

// The product of the two sides, or their join on the first "==" of the
// condition across them: the condition read once over the product's
// attributes, which the join has too. The reading is kept for the select
// unless the result was refused, for the default relation it is not for.
Value joined(const TokenList& condition, const Relation& first, const Relation& second,
             std::optional<ConditionReading>& kept) {
    const Relation header = productOf(first.withoutRows(), second.withoutRows()).value;
    ConditionReading reading = readCondition(condition, header);
    const std::optional<JoinEquality> equality = joinEquality(reading, first.getAttributes().size());
    Result<Relation> result = equality ? equalityJoin(first, equality->firstColumn, second, equality->secondColumn)
                                       : productOf(first, second);
    if (result.status != Status::notEnoughMemory) kept = std::move(reading);
    return built(std::move(result));
}

// What a node leaves for the node that uses it: a value, or none where an
// operand was missing.
using Slot = std::optional<Value>;

class ExpressionRunner {
public:
    ExpressionRunner(const ExpressionTree& tree, ExpressionContext& context)
        : tree(tree), context(context), slots(tree.nodes.size()) {}

    Value run(bool& endedExpression) {
        for (current = 0; current < tree.nodes.size(); ++current) {
            const Node& node = tree.nodes[current];
            std::visit([this](const auto& form) { slots[current] = this->run(form); }, node);
            if (context.nodeRan) context.nodeRan(tree, current, slots[current] ? &slots[current]->get() : nullptr);
            if (ended) {
                endedExpression = true;
                return defaultResult();
            }
            // Each node is the operand of one node only: what its operands
            // left is used up.
            const NodeOperands operands = operandIds(node);
            for (std::size_t i = 0; i < operands.count; ++i)
                slots[operands.ids[i]].reset();
            if (slots[current] && !slots[current]->isComputed()) borrowing.push_back(current);
        }
        Slot& root = slots[tree.root()];
        return root ? std::move(*root) : defaultResult();
    }

private:
    // The value an operand left, to take over; none when it was missing.
    Slot& operand(NodeId id) { return slots[id]; }

    Slot run(const node::RelationRef& ref) { return Value::stored(*ref.relation); }
    Slot run(const node::Missing&) { return std::nullopt; }

    Slot run(const node::GaveUp& gaveUp) {
        if (gaveUp.then == node::GaveUp::Then::endRun) throw StatementAbort{gaveUp.message, Flow::failRun};
        if (gaveUp.message && gaveUp.endsLine) console::endLine(gaveUp.message);
        if (gaveUp.message && !gaveUp.endsLine) console::out() << gaveUp.message;
        if (gaveUp.then == node::GaveUp::Then::endExpression) ended = true;
        return defaultResult();
    }

    Slot run(const node::Select& select) {
        Slot& input = operand(select.operand);
        if (!input) return defaultResult();
        // The reading of an EqualityJoin, whose select runs right after it.
        const bool read = reading && readingOf == select.operand;
        return selectRows(select.condition, std::move(*input), read ? &*reading : nullptr);
    }

    Slot run(const node::Project& project) {
        const Slot& input = operand(project.operand);
        if (!input) return defaultResult();
        return Value::owned(projectionOf(project.names, input->get()));
    }

    Slot run(const node::Rename& rename) {
        Slot& input = operand(rename.operand);
        if (!input) return defaultResult();
        if (rename.inPlace) {
            Relation& stored = *std::get<node::RelationRef>(tree.nodes[rename.operand]).relation;
            keepValuesOf(stored, rename.operand);
            StoredRenames::record(context, stored);
            renameOrStop(rename.names, stored);
            return Value::stored(stored);
        }
        Relation renamed = std::move(*input).release();
        renameOrStop(rename.names, renamed);
        return Value::owned(std::move(renamed));
    }

    Slot run(const node::Binary& binary) {
        Slot& left = operand(binary.left);
        const Slot& right = operand(binary.right);
        if (!left || !right) return defaultResult();
        return combine(binary.op, std::move(*left), right->get());
    }

    Slot run(const node::EqualityJoin& join) {
        const Slot& left = operand(join.left);
        const Slot& right = operand(join.right);
        if (!left || !right) return defaultResult();  // the rewrite leaves such products alone
        const auto& filter = std::get<node::Select>(tree.nodes[join.filter]);
        reading.reset();
        readingOf = current;
        return joined(filter.condition, left->get(), right->get(), reading);
    }

    Slot run(const node::Distinct& distinct) {
        const Slot& input = operand(distinct.operand);
        if (!input) return defaultResult();
        return built({distinctRows(input->get())});
    }

    Slot run(const node::Sort& sort) {
        const Slot& input = operand(sort.operand);
        if (!input) return defaultResult();
        return reported(sortRows(input->get(), sort.keys));
    }

    Slot run(const node::Group& group) {
        const Slot& input = operand(group.operand);
        if (!input) return defaultResult();
        return reported(groupBy(input->get(), group.names, group.aggregates));
    }

    // A rename in place changes a stored relation that values read earlier
    // in the statement may still refer to (`R join sort ( a ) ( rename ( x y )
    // R )`): they become copies of it first, as they were when they were read.
    // The rename's own operand is not kept.
    void keepValuesOf(const Relation& stored, NodeId renamed) {
        std::size_t kept = 0;
        for (const NodeId id : borrowing) {
            Slot& slot = slots[id];
            if (!slot || slot->isComputed()) continue;
            if (id != renamed && &slot->get() == &stored) {
                slot = Value::owned(stored);
                continue;
            }
            borrowing[kept++] = id;
        }
        borrowing.resize(kept);
    }

    const ExpressionTree& tree;
    ExpressionContext& context;
    std::vector<Slot> slots;
    // The nodes whose values refer to a stored relation, some since used up.
    std::vector<NodeId> borrowing;
    NodeId current = 0;  // the node that runs
    bool ended = false;
    // The condition reading the last EqualityJoin made, and that node.
    std::optional<ConditionReading> reading;
    NodeId readingOf = 0;
};

}  // namespace

Value runExpression(const ExpressionTree& tree, ExpressionContext& context, bool& endedExpression) {
    return ExpressionRunner(tree, context).run(endedExpression);
}

Value selectRows(const TokenList& conditionTokens, Value input, const ConditionReading* reading) {
    const Relation& rows = input.get();
    const ConditionRows selected = reading ? selectedRows(*reading, rows) : evaluateCondition(conditionTokens, rows);
    stopIfInterrupted();
    reportProblems(selected);
    // Without "||" the rows keep their order, so all of them are the input
    // itself: a computed input is taken over instead of copied (unless it is
    // ragged, which the copy would even out).
    if (input.isComputed() && !selected.unionEvaluated && selected.rows.size() == rows.rowCount() &&
        rows.isRectangular())
        return input;
    Relation result = rows.withRows(selected.rows);
    if (selected.unionEvaluated) result.setTableName(temporaryName);
    return Value::owned(std::move(result));
}

Value selectFromProduct(const TokenList& conditionTokens, const Relation& first, const Relation& second) {
    std::optional<ConditionReading> reading;
    Value product = joined(conditionTokens, first, second, reading);
    return selectRows(conditionTokens, std::move(product), reading ? &*reading : nullptr);
}
