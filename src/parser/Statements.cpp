// The statement handlers of CREATE TABLE, INSERT INTO, UPDATE, DELETE FROM,
// SHOW and queries.
#include "parser/Statements.h"

#include <deque>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "common/Console.h"
#include "common/IntegerText.h"
#include "common/Memory.h"
#include "common/Messages.h"
#include "engine/RowSet.h"
#include "parser/Evaluation.h"
#include "parser/Hints.h"
#include "parser/Literals.h"
#include "parser/Parser.h"
#include "parser/Renderer.h"
#include "parser/Report.h"

namespace {

// --- CREATE TABLE ---

// A type written with its length as one token, such as VARCHAR(20): the type is
// the text before the first "(" (the whole token without one), the length the
// integer right after it (at the start without one). No integer there: null.
bool readTypeWithLength(const std::string& token, PAttribute& definition) {
    const std::size_t open = token.find('(');
    const std::size_t lengthAt = open == std::string::npos ? 0 : open + 1;
    const auto length = readInt32(std::string_view(token).substr(lengthAt));
    // readInt32 skips leading white space, which a token never holds.
    if (!length) return false;
    definition.setPAttributeType(token.substr(0, open));
    definition.setPAttributeSize(*length);
    return true;
}

Status readCreate(TokenCursor& cursor, DBEngine& engine) {
    if (!cursor.takeIf("TABLE")) return Status::syntaxError1;
    PRelation relation;
    relation.setPRelation(cursor.take());
    if (!cursor.takeIf("(")) return Status::syntaxError2;

    std::vector<PAttribute> definitions;
    while (cursor.peek() != ")") {
        PAttribute definition;
        cursor.takeIf(",");  // commas between definitions are optional
        definition.setPAttributeName(cursor.take());
        const std::string& type = cursor.take();
        if (type == types::integer) {
            definition.setPAttributeType(type);
        } else if (!readTypeWithLength(type, definition)) {
            return Status(Status::invalidAttributeType, type);
        }
        definitions.push_back(std::move(definition));
    }
    cursor.take();  // ")"

    if (cursor.peekIs("PRIMARY") && cursor.peekIs("KEY", 1)) {
        cursor.take();
        cursor.take();
        if (cursor.peekIs("(")) {
            // The first pass meets the "(" itself and treats it like a name.
            std::unordered_set<std::string_view> keyNames;
            while (cursor.peek() != ")") {
                cursor.takeIf(",");
                keyNames.insert(cursor.take());
            }
            for (PAttribute& definition : definitions) {
                if (keyNames.contains(definition.getPAttribute())) definition.setPAttributeKey();
            }
        }
    }

    std::vector<Attribute> attributes;
    attributes.reserve(definitions.size());
    for (const PAttribute& d : definitions) {
        attributes.emplace_back(d.getPAttribute(), d.getPAttributeType(), d.getPAttributeKey(), d.getPAttributeSize());
    }
    engine.createTable(relation.getName(), std::move(attributes));
    return Status::ok;
}

// --- INSERT INTO ---

// After a type or count error: the types the target expects, then the run ends.
[[noreturn]] void failInsert(const Relation& target) {
    console::out() << msg::expectedTypes;
    for (const Attribute& attribute : target.getAttributes())
        console::endLine(attribute.typeText());
    throw StatementAbort{nullptr, Flow::failRun};
}

Status insertLiteralRow(TokenCursor& cursor, const Relation& target, DBEngine& engine) {
    cursor.take();  // "("
    Tuple row;
    row.reserve(target.getAttributes().size());
    for (const Attribute& attribute : target.getAttributes()) {
        const std::string& token = cursor.take();
        if (attribute.getType() == types::integer) {
            if (isQuoted(token)) {
                console::endLine(msg::insertedString);
                failInsert(target);
            }
            hints::noteIntegerValue(token, attribute.getName());
            row.push_back(token);
        } else {
            if (!isQuoted(token)) {
                console::endLine(msg::insertedInteger);
                failInsert(target);
            }
            row.emplace_back(unquote(token));
        }
        cursor.takeIf(",");  // commas are optional separators
    }
    if (cursor.peek() != ")") {
        console::out() << msg::tooManyValuesBefore << target.getAttributes().size() << msg::tooManyValuesAfter;
        failInsert(target);
    }
    Status inserted = engine.insertRow(target.getTableName(), row);
    cursor.take();
    return inserted;
}

// The least memory the rows take in the targets of the source's width; a
// source column that is its target's is copied before it is appended.
std::size_t storageForAppend(const Relation& rows, const std::vector<Relation*>& targets) {
    const std::size_t count = rows.rowCount();
    std::size_t bytes = 0;
    for (const Relation* target : targets) {
        if (target->getAttributes().size() != rows.getAttributes().size()) continue;
        for (std::size_t j = 0; j < rows.getAttributes().size(); ++j) {
            const TextColumn& cells = rows.getAttributes()[j].cellColumn();
            const std::size_t one = TextColumn::storageFor(count, cells.byteSizeOfFirst(count));
            const bool own = &cells == &target->getAttributes()[j].cellColumn();
            bytes = memory::plus(bytes, memory::times(one, own ? 2 : 1));
        }
    }
    return bytes;
}

// Appends every row of the source to every relation of the target's name. A
// relation of another width refuses each row with the size message. Rows that
// would not fit in memory are refused whole; an interrupt appends nothing.
Status insertRelationRows(TokenCursor& cursor, const std::string& targetName, Session& session) {
    DBEngine& engine = session.engine();
    cursor.take();  // "RELATION"
    const Value source = evaluateExpression(cursor, engine, session.expressions());
    const Relation& rows = source.get();
    const std::size_t count = rows.rowCount();
    const std::vector<Relation*> targets = engine.tablesNamed(targetName);
    if (!memory::fits(storageForAppend(rows, targets))) return Status::notEnoughMemory;
    std::deque<AppendUndo> undo;
    for (Relation* target : targets) {
        if (target->getAttributes().size() != rows.getAttributes().size()) {
            // Printed here, before a later stop could end the statement.
            if (count > 0) report(Status(Status::sizesDiffer, targetName).withCount(count));
            continue;
        }
        undo.emplace_back(*target);
        // Copies the first `count` cells of each source column (a missing cell
        // of a ragged source reads as empty); safe when the source is the target.
        for (std::size_t j = 0; j < rows.getAttributes().size(); ++j) {
            target->getAttributes()[j].cellColumn().appendRepeated(rows.getAttributes()[j].cellColumn(), count, 1);
        }
    }
    stopIfInterrupted();
    for (AppendUndo& appended : undo)
        appended.keep();
    return Status::ok;
}

Status readInsert(TokenCursor& cursor, Session& session) {
    DBEngine& engine = session.engine();
    if (!cursor.takeIf("INTO")) return Status::syntaxError1;
    const std::string& name = cursor.take();
    const Relation* target = engine.findTable(name);
    if (!target) return Status(Status::relationNotFound, name);
    if (!cursor.nextIs("VALUES") || !cursor.nextIs("FROM", 1)) return Status::syntaxError2;
    cursor.take();
    cursor.take();
    if (cursor.peekIs("(")) return insertLiteralRow(cursor, *target, engine);
    if (cursor.peekIs("RELATION")) return insertRelationRows(cursor, target->getTableName(), session);
    report(Status::syntaxError3);
    return Status::syntaxError2;
}

// --- UPDATE and DELETE FROM ---

// Reads `WHERE ( condition )` and evaluates the condition at once; null after a
// syntax message. The syntax failure is the handler's own.
std::optional<ConditionRows> readWhere(TokenCursor& cursor, const Relation& relation, Status::Code syntax) {
    if (!cursor.takeIf("(")) {
        report(syntax);
        return std::nullopt;
    }
    const TokenList tokens = cursor.takeUntil(")");
    ConditionRows selected = evaluateCondition(tokens, relation);
    stopIfInterrupted();
    reportProblems(selected);
    if (!cursor.peekIs(";")) {
        report(syntax);
        return std::nullopt;
    }
    return selected;
}

struct Assignment {
    PAttribute attribute;
    std::string valueToken;
};

// Checks every assignment before anything changes: the first failure.
Status assignmentsFit(const std::vector<Assignment>& assignments, const Relation& relation,
                      const AttributeLookup& lookup) {
    for (const Assignment& assignment : assignments) {
        const auto index = lookup.first(assignment.attribute.getPAttribute());
        if (!index) return Status(Status::updateNoAttribute, assignment.attribute.getPAttribute());
        const bool integer = relation.getAttributes()[*index].getType() == types::integer;
        if (integer == isQuoted(assignment.valueToken)) {
            return Status(Status::updateWrongType, assignment.attribute.getPAttribute());
        }
    }
    return Status::ok;
}

Status readUpdate(TokenCursor& cursor, DBEngine& engine) {
    const std::string& name = cursor.take();
    Relation* target = engine.findTable(name);
    if (!target) return Status(Status::relationNotFound, name);
    if (!cursor.nextIs("SET")) return Status::syntaxError1;
    cursor.take();

    bool clean = true;
    std::vector<Assignment> assignments;
    if (cursor.takeIf("(")) {
        PAttribute working;
        while (cursor.peek() != ")") {
            working.setPAttributeName(cursor.take());
            std::string valueToken;
            if (cursor.peek() == "=") {
                cursor.take();
                valueToken = cursor.take();
            } else {
                report(Status::syntaxError2);  // and the reading goes on
                clean = false;
            }
            cursor.takeIf(",");
            assignments.push_back({working, std::move(valueToken)});
            working.setPAttributeName("~");
        }
        cursor.take();  // ")"
    }
    if (!cursor.peekIs("WHERE") && !cursor.peekIs(";")) return Status::syntaxError3;

    std::optional<ConditionRows> selected;
    if (cursor.takeIf("WHERE")) {
        selected = readWhere(cursor, *target, Status::syntaxError3);
        if (!selected) return Status::ok;  // readWhere gave the message
        clean = clean && selected->complete();
    }
    if (!clean) return Status::ok;  // the messages are out already
    const AttributeLookup lookup(*target);
    if (Status fit = assignmentsFit(assignments, *target, lookup); fit.failed()) return fit;

    const std::vector<bool> rows = selected ? rowsMatching(*target, selected->rows, !selected->rowsDropped)
                                            : std::vector<bool>(target->rowCount(), true);
    // Every changed column is built before any is stored, so a failure changes
    // nothing. Stored in statement order, so a later assignment of the same
    // attribute wins.
    std::vector<std::pair<std::size_t, TextColumn>> changed;
    changed.reserve(assignments.size());
    for (const Assignment& assignment : assignments) {
        const std::size_t column = *lookup.first(assignment.attribute.getPAttribute());
        const std::string_view token = assignment.valueToken;
        const TextColumn& cells = target->getAttributes()[column].cellColumn();
        changed.emplace_back(column, cells.withTextWhere(rows, isQuoted(token) ? unquote(token) : token));
    }
    stopIfInterrupted();
    for (auto& [column, cells] : changed)
        target->getAttributes()[column].cellColumn() = std::move(cells);
    return Status::ok;
}

Status readDelete(TokenCursor& cursor, DBEngine& engine) {
    if (!cursor.takeIf("FROM")) return Status::syntaxError;
    const std::string& name = cursor.take();
    Relation* target = engine.findTable(name);
    if (!target) return Status(Status::relationNotFound, name);
    if (cursor.nextIs(";")) {
        target->removeRows(std::vector<bool>(target->rowCount(), true));
        return Status::ok;
    }
    if (!cursor.takeIf("WHERE")) return Status::syntaxError;
    const std::optional<ConditionRows> selected = readWhere(cursor, *target, Status::syntaxError);
    if (!selected || !selected->complete()) return Status::ok;  // the messages are out already
    const std::vector<bool> rows = rowsMatching(*target, selected->rows, !selected->rowsDropped);
    stopIfInterrupted();
    target->removeRows(rows);
    return Status::ok;
}

// --- SHOW and queries ---

void readShow(TokenCursor& cursor, Session& session) {
    DBEngine& engine = session.engine();
    if (const Relation* stored = engine.findTable(cursor.peek()); stored && !infixOperatorAt(cursor, 1)) {
        render::relation(console::out(), *stored);
        cursor.take();
    } else {
        render::relation(console::out(), evaluateExpression(cursor, engine, session.expressions()).get());
    }
    hints::noteIgnoredTokens(cursor);
    stopIfInterrupted();  // the display stops early on an interrupt
}

}  // namespace

StatementEnd runCreate(TokenCursor cursor, Session& session) {
    return readStatement(cursor, [&](TokenCursor& at) { return readCreate(at, session.engine()); });
}

StatementEnd runInsert(TokenCursor cursor, Session& session) {
    return readStatement(cursor, [&](TokenCursor& at) { return readInsert(at, session); });
}

StatementEnd runUpdate(TokenCursor cursor, Session& session) {
    return readStatement(cursor, [&](TokenCursor& at) { return readUpdate(at, session.engine()); });
}

StatementEnd runDelete(TokenCursor cursor, Session& session) {
    return readStatement(cursor, [&](TokenCursor& at) { return readDelete(at, session.engine()); });
}

StatementEnd runShow(TokenCursor cursor, Session& session) {
    return readStatement(cursor, [&](TokenCursor& at) { readShow(at, session); });
}

StatementEnd runQuery(TokenCursor cursor, Session& session) {
    DBEngine& engine = session.engine();
    return readStatement(cursor, [&](TokenCursor& at) {
        const PRelation target(at.take());
        at.take();  // "<-"
        Relation result = evaluateExpression(at, engine, session.expressions()).release();
        hints::noteIgnoredTokens(at);
        result.setTableName(target.getName());
        engine.createTable(std::move(result));
    });
}
