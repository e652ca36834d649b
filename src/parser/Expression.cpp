// The expression evaluator: reads an expression from the front of the tokens
// and evaluates each form as soon as it has read it. There is no syntax tree;
// one operator per level, nesting only to the right through parentheses.
#include <optional>

#include "common/Console.h"
#include "common/Messages.h"
#include "engine/Operators.h"
#include "parser/Evaluation.h"
#include "parser/Report.h"

namespace {

// Parenthesised operands nest by recursion; deeper than this is refused so that
// no line can overflow the stack.
constexpr int maxNesting = 1000;

Value defaultResult() { return Value::owned(Relation(temporaryName)); }

class ExpressionReader {
public:
    ExpressionReader(TokenCursor& cursor, DBEngine& engine) : cursor(cursor), engine(engine) {}

    // Dispatch on the first token: a keyword, a relation name, or "(".
    Value expression(int depth) {
        const std::string& first = cursor.peek();
        if (first == "select") return select(depth);
        if (first == "project") return project(depth);
        if (first == "rename") return rename(depth);
        if (const Relation* relation = engine.findTable(first)) {
            cursor.take();
            return operatorForm(Value::stored(*relation), depth);
        }
        if (first == "(") return parenthesised(depth);
        return defaultResult();
    }

private:
    // The operand after select ( ... ), project ( ... ) and an operator: a
    // relation name, or a parenthesised operand; nothing for any other token.
    std::optional<Value> operand(int depth) {
        const std::string& token = cursor.peek();
        if (const Relation* relation = engine.findTable(token)) {
            cursor.take();
            return Value::stored(*relation);
        }
        if (token == "(") return parenthesised(depth);
        return std::nullopt;
    }

    // `( name ...`: the name is looked up without the relation-name test; the
    // closing ")" is neither required nor read.
    Value parenthesised(int depth) {
        std::optional<Value> left = parenthesisedName(depth);
        if (!left) return defaultResult();
        return operatorForm(std::move(*left), depth + 1);
    }

    // The "(" and the name after it: the stored relation, or the not-found
    // message and nothing.
    std::optional<Value> parenthesisedName(int depth) {
        if (depth >= maxNesting) throw StatementAbort{msg::nestedTooDeeply};
        cursor.take();  // "("
        const std::string& name = cursor.take();
        const Relation* relation = engine.findTable(name);
        if (!relation) {
            console::out() << msg::relationNotFound;
            return std::nullopt;
        }
        return Value::stored(*relation);
    }

    // `left` alone, or `left op operand` with op one of + - *.
    Value operatorForm(Value left, int depth) {
        const bool isUnion = cursor.peekIs("+");
        const bool isDiff = cursor.peekIs("-");
        if (!isUnion && !isDiff && !cursor.peekIs("*")) return left;
        cursor.take();
        std::optional<Value> right = operand(depth);
        if (!right) return defaultResult();
        if (!isUnion && !isDiff) return Value::owned(productOf(left.get(), right->get()));
        Result<Relation> result = isUnion ? unionOf(left.get(), right->get()) : differenceOf(left.get(), right->get());
        if (result.ok()) return Value::owned(std::move(result.value));
        // Operands that are not union-compatible: the message, and the first.
        report(result.status);
        return left;
    }

    Value select(int depth) {
        cursor.take();  // "select"
        if (!cursor.takeIf("(")) return defaultResult();
        const TokenList conditionTokens = cursor.takeUntil(")");
        if (cursor.peekIs("(")) {
            // `( name * operand )`: the product may not need building.
            std::optional<Value> left = parenthesisedName(depth);
            if (!left) return defaultResult();
            if (cursor.takeIf("*")) {
                std::optional<Value> right = operand(depth + 1);
                if (!right) return defaultResult();
                return selectFromProduct(conditionTokens, left->get(), right->get());
            }
            return selectRows(conditionTokens, operatorForm(std::move(*left), depth + 1));
        }
        std::optional<Value> input = operand(depth);
        if (!input) return defaultResult();
        return selectRows(conditionTokens, std::move(*input));
    }

    Value project(int depth) {
        cursor.take();  // "project"
        if (!cursor.takeIf("(")) throw StatementAbort{msg::projectionSyntax, Flow::failRun};
        const TokenList names = cursor.takeUntil(")");
        std::optional<Value> input = operand(depth);
        if (!input) return defaultResult();
        return Value::owned(projectionOf(names, input->get()));
    }

    Value rename(int depth) {
        cursor.take();  // "rename"
        if (!cursor.takeIf("(")) throw StatementAbort{msg::renameSyntax, Flow::failRun};
        TokenList names;
        while (cursor.peek() != ")") {
            cursor.takeIf(",");
            names.push_back(cursor.take());
        }
        cursor.take();  // ")"
        const std::string& token = cursor.peek();
        if (Relation* stored = engine.findTable(token)) {
            // Applied directly to a stored relation, rename renames it in place.
            cursor.take();
            renameOrStop(names, *stored);
            return Value::stored(*stored);
        }
        if (token != "(") return defaultResult();
        if (depth >= maxNesting) throw StatementAbort{msg::nestedTooDeeply};
        cursor.take();
        // Only the temporary result gets the new names.
        Relation nested = expression(depth + 1).release();
        renameOrStop(names, nested);
        return Value::owned(std::move(nested));
    }

    // A rename whose names do not match the attributes ends the run.
    static void renameOrStop(const TokenList& names, Relation& relation) {
        const Status status = renameAttributes(names, relation);
        if (status == Status::ok) return;
        report(status);
        throw StatementAbort{nullptr, Flow::failRun};
    }

    TokenCursor& cursor;
    DBEngine& engine;
};

}  // namespace

Value selectRows(const TokenList& conditionTokens, const Value& input) {
    const Relation& rows = input.get();
    const ConditionRows selected = evaluateCondition(conditionTokens, rows);
    reportProblems(selected);
    Relation result = rows.withRows(selected.rows);
    if (selected.unionEvaluated) result.setTableName(temporaryName);
    return Value::owned(std::move(result));
}

Value selectFromProduct(const TokenList& conditionTokens, const Relation& first, const Relation& second) {
    // Every row the condition selects satisfies the equality, so the condition
    // gives the same rows, messages and stops over the product's rows that
    // satisfy it, in the product's order, as over the whole product.
    const Relation header = productOf(first.withoutRows(), second.withoutRows());
    const std::optional<JoinEquality> equality =
        joinEquality(conditionTokens, header, first.getAttributes().size());
    if (!equality) return selectRows(conditionTokens, Value::owned(productOf(first, second)));
    return selectRows(conditionTokens,
                      Value::owned(equalityJoinOf(first, equality->firstColumn, second, equality->secondColumn)));
}

Value evaluateExpression(TokenCursor& cursor, DBEngine& engine) {
    try {
        return ExpressionReader(cursor, engine).expression(0);
    } catch (const StatementAbort& abort) {
        if (abort.flow != Flow::carryOn) throw;
        console::endLine(abort.message);
        cursor.skipToEnd();
        return defaultResult();
    }
}
