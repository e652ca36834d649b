// The named interface: the classes' methods and the free functions of the
// statement language under their own names, as thin wrappers over the core
// and the shell. Each does the printing its contract describes, and a call that
// ends the run ends the process here. The console itself runs the silent core
// operations and the Flow-returning shell functions they wrap.
#include "parser/NamedInterface.h"

#include <cstdlib>
#include <iostream>

#include "common/Console.h"
#include "common/Interrupt.h"
#include "common/Messages.h"
#include "engine/Condition.h"
#include "engine/DBEngine.h"
#include "engine/Operators.h"
#include "parser/Evaluation.h"
#include "parser/Parser.h"
#include "parser/Renderer.h"
#include "parser/Report.h"
#include "parser/Session.h"
#include "parser/Statements.h"

namespace {

// Ends the process with the Flow's status: output is flushed and the engine is
// deliberately not destroyed.
[[noreturn]] void endRun(Flow flow) {
    // std::exit unwinds no stack, so no local of any caller is destroyed, sessions included.
    std::cout.flush();
    std::exit(exitStatus(flow));
}

// Returns only for Flow::carryOn; an interrupted statement ends the process just as a failed one
// does.
void endRunIf(Flow flow) {
    if (flow != Flow::carryOn) endRun(flow);
}

// Takes the end by value so that its tokens can be moved out. The flow is checked first, so a
// caller gets tokens back only when the run goes on.
TokenList finish(StatementEnd end) {
    endRunIf(end.flow);
    return std::move(end.rest);
}

// Runs a statement handler over the tokens in a session of its own.
TokenList handle(StatementRunner run, const TokenList& tokens, DBEngine& engine) {
    // Calls the handler directly, which skips the logging done by executeLine and the announcement
    // made by dispatch.
    Session session(engine);
    return finish(run(TokenCursor(tokens), session));
}

}  // namespace

// ---- Attribute and Relation

void Attribute::display() const { render::attribute(console::out(), *this); }

// With no format given, render::displayed() picks one at each call: the table with --table,
// otherwise the listing.
void Relation::display() const { render::relation(console::out(), *this); }

// Returns null after printing the message, so a caller must test the pointer but need not report
// the miss again.
Attribute* Relation::getAttributeByName(const std::string& name) {
    Attribute* attribute = findAttribute(name);
    if (!attribute) report(Status::attributeNotFound);
    return attribute;
}

// When no attribute has the old name, getAttributeByName has already printed the message and
// nothing is changed.
void Relation::renameAttribute(const std::string& oldName, std::string newName) {
    if (Attribute* attribute = getAttributeByName(oldName)) attribute->setName(std::move(newName));
}

void Relation::insertTuple(const Tuple& values) { report(appendTuple(values)); }
void Relation::insertFromRelation(const Relation& other) { report(appendRelation(other)); }
void Relation::removeTuple(int row) { report(removeRow(row)); }
void Relation::removeFromTuple(int attributeIndex, int row) { report(removeCell(attributeIndex, row)); }

// ---- DBEngine: catalogue and operators

void DBEngine::insertValues(const std::string& name, const Tuple& values) { report(insertRow(name, values)); }

// A reference cannot be null, so a miss still has to yield some relation: the first stored one, or
// an empty one when the catalogue is empty. The result alone does not tell a caller that the name
// was missing; only the printed message does.
Relation& DBEngine::getTableFromName(std::string_view name) {
    if (Relation* relation = findTable(name)) return *relation;
    report(Status(Status::relationNotFound, std::string(name)));
    if (!relations.empty()) return relations.front();
    // Reset on each such miss, so that nothing written through an earlier returned reference shows
    // up. All these misses share the one member, so a later one also empties what an earlier
    // reference sees.
    emptyFallback = Relation();
    return emptyFallback;
}

// The value is returned whatever the status: after a failure the caller gets the message and
// whatever relation equalityOf left in the result.
Relation equality(const std::string& attributeName, const std::string& value, const Relation& relation) {
    Result<Relation> result = equalityOf(relation, attributeName, value);
    report(result.status);
    return std::move(result.value);
}

Relation DBEngine::selection(const std::string& attributeName, const std::string& value,
                             const Relation& relation) const {
    return equality(attributeName, value, relation);
}

// projectionOf hands back a bare relation without a status, so there is nothing to report here.
Relation DBEngine::projection(const std::vector<std::string>& names, const Relation& relation) const {
    return projectionOf(names, relation);
}

// Changes the caller's relation itself and returns a copy of it. The message has to be printed
// before endRunIf, which does not come back after a failure: a failed rename ends the process with
// the status of Flow::failRun.
Relation DBEngine::rename(const std::vector<std::string>& names, Relation& relation) const {
    const Status status = renameAttributes(names, relation);
    report(status);
    endRunIf(status == Status::ok ? Flow::carryOn : Flow::failRun);
    return relation;
}

namespace {
// A union or difference that fails prints its message and yields the first.
Relation firstOnFailure(Result<Relation> result, const Relation& first) {
    // A successful result is moved out; the first operand is copied only on failure.
    if (result.ok()) return std::move(result.value);
    report(result.status);
    return first;
}
}  // namespace

Relation DBEngine::setUnion(const Relation& first, const Relation& second) const {
    return firstOnFailure(unionOf(first, second), first);
}

Relation DBEngine::setDiff(const Relation& first, const Relation& second) const {
    return firstOnFailure(differenceOf(first, second), first);
}

// Unlike setUnion and setDiff, a failure here does not fall back to the first operand: the
// result's own value is returned.
Relation DBEngine::crossProduct(const Relation& first, const Relation& second) const {
    Result<Relation> result = productOf(first, second);
    report(result.status);
    return std::move(result.value);
}

// ---- The statement language

void parse(const std::string& line, DBEngine& engine) { endRunIf(executeLine(line, engine)); }

// Runs tokens that are already split, so unlike parse it adds no line to the command log.
void par_line(TokenList tokens, DBEngine& engine) { endRunIf(dispatch(tokens, engine)); }

// readStatement returns only how the statement ended, so the value leaves the lambda through the
// captured relation. That relation stays empty if the evaluation stops before the assignment.
ExpressionResult expression(TokenList tokens, DBEngine& engine) {
    TokenCursor cursor(tokens);
    Relation relation;
    const StatementEnd end =
        readStatement(cursor, [&](TokenCursor& at) { relation = evaluateExpression(at, engine).release(); });
    endRunIf(end.flow);
    return ExpressionResult{end.rest, std::move(relation)};
}

// The rows are worked out first, and the problems found on the way are reported inside
// readStatement, which turns them into a Flow. Only if that Flow lets the run go on are the
// selected rows copied into a new relation.
Relation condition(TokenList tokens, const Relation& relation, DBEngine&) {
    const ConditionRows selected = evaluateCondition(tokens, relation);
    const StatementEnd end = readStatement(TokenCursor(tokens), [&](TokenCursor&) { reportProblems(selected); });
    endRunIf(end.flow);
    Relation result = relation.withRows(selected.rows);
    // The result takes the temporary name only when a union was evaluated; otherwise it keeps the
    // name that withRows gave it.
    if (selected.unionEvaluated) result.setTableName(temporaryName);
    return result;
}

TokenList createCMD(TokenList tokens, DBEngine& engine) { return handle(runCreate, tokens, engine); }
TokenList insertCMD(TokenList tokens, DBEngine& engine) { return handle(runInsert, tokens, engine); }
TokenList deleteCMD(TokenList tokens, DBEngine& engine) { return handle(runDelete, tokens, engine); }
TokenList updateCMD(TokenList tokens, DBEngine& engine) { return handle(runUpdate, tokens, engine); }
TokenList showCMD(TokenList tokens, DBEngine& engine) { return handle(runShow, tokens, engine); }
TokenList openCMD(TokenList tokens, DBEngine& engine) { return handle(runOpen, tokens, engine); }
TokenList saveCMD(TokenList tokens, DBEngine& engine) { return handle(runSave, tokens, engine); }
TokenList closeCMD(TokenList tokens, DBEngine& engine) { return handle(runClose, tokens, engine); }
TokenList query(TokenList tokens, DBEngine& engine) { return handle(runQuery, tokens, engine); }

// Ignores both arguments and prints nothing of its own; endRun never returns, so no token list is
// needed.
TokenList exitCMD(TokenList, DBEngine&) { endRun(Flow::exitRun); }

void displayTokenList(const TokenList& tokens) {
    console::endLine("TokenList: ");
    for (const std::string& token : tokens)
        console::endLine(token);
}
