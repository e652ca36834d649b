// The statement handlers of CREATE TABLE, INSERT INTO, UPDATE, DELETE FROM,
// SHOW and queries.
#include "parser/Statements.h"

#include <optional>
#include <string_view>
#include <unordered_set>

#include "common/Console.h"
#include "common/IntegerText.h"
#include "common/Messages.h"
#include "engine/RowSet.h"
#include "parser/Evaluation.h"
#include "parser/Literals.h"
#include "parser/Parser.h"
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

void readCreate(TokenCursor& cursor, DBEngine& engine) {
    if (!cursor.takeIf("TABLE")) return console::endLine(msg::syntaxError1);
    PRelation relation;
    relation.setPRelation(cursor.take());
    if (!cursor.takeIf("(")) return console::endLine(msg::syntaxError2);

    std::vector<PAttribute> definitions;
    while (cursor.peek() != ")") {
        PAttribute definition;
        cursor.takeIf(",");  // commas between definitions are optional
        definition.setPAttributeName(cursor.take());
        const std::string& type = cursor.take();
        if (type == types::integer) {
            definition.setPAttributeType(type);
        } else if (!readTypeWithLength(type, definition)) {
            console::out() << msg::invalidAttributeType;
            return console::endLine(type);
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
}

// --- INSERT INTO ---

// After a type or count error: the types the target expects, then the run ends.
[[noreturn]] void failInsert(const Relation& target) {
    console::out() << msg::expectedTypes;
    for (const Attribute& attribute : target.getAttributes())
        console::endLine(attribute.typeText());
    throw StatementAbort{nullptr, Flow::failRun};
}

void insertLiteralRow(TokenCursor& cursor, const Relation& target, DBEngine& engine) {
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
    for (std::size_t refused = engine.insertRow(target.getTableName(), row); refused > 0; --refused)
        report(Status::sizesDiffer);
    cursor.take();
}

// Appends every row of the source to every relation of the target's name. A
// relation of another width refuses each row with the size message.
void insertRelationRows(TokenCursor& cursor, const std::string& targetName, DBEngine& engine) {
    cursor.take();  // "RELATION"
    const Value source = evaluateExpression(cursor, engine);
    const Relation& rows = source.get();
    const std::size_t count = rows.rowCount();
    for (Relation* target : engine.tablesNamed(targetName)) {
        if (target->getAttributes().size() != rows.getAttributes().size()) {
            for (std::size_t r = 0; r < count; ++r)
                console::out() << msg::insertSizes;
            continue;
        }
        // Copies the first `count` cells of each source column (a missing cell
        // of a ragged source reads as empty); safe when the source is the target.
        for (std::size_t j = 0; j < rows.getAttributes().size(); ++j) {
            target->getAttributes()[j].cellColumn().appendRepeated(rows.getAttributes()[j].cellColumn(), count, 1);
        }
    }
}

void readInsert(TokenCursor& cursor, DBEngine& engine) {
    if (!cursor.takeIf("INTO")) return console::endLine(msg::syntaxError1);
    const Relation* target = engine.findTable(cursor.take());
    if (!target) {
        console::out() << msg::relationNotFound;
        return;
    }
    if (!cursor.peekIs("VALUES") || !cursor.peekIs("FROM", 1)) return console::endLine(msg::syntaxError2);
    cursor.take();
    cursor.take();
    if (cursor.peekIs("(")) return insertLiteralRow(cursor, *target, engine);
    if (cursor.peekIs("RELATION")) return insertRelationRows(cursor, target->getTableName(), engine);
    console::endLine(msg::syntaxError3);
    console::endLine(msg::syntaxError2);
}

// --- UPDATE and DELETE FROM ---

// Reads `WHERE ( condition )` and evaluates the condition at once; null after a
// syntax message. The syntax message is the handler's own.
std::optional<ConditionRows> readWhere(TokenCursor& cursor, const Relation& relation, const char* syntaxMessage) {
    if (!cursor.takeIf("(")) {
        console::endLine(syntaxMessage);
        return std::nullopt;
    }
    const TokenList tokens = cursor.takeUntil(")");
    ConditionRows selected = evaluateCondition(tokens, relation);
    reportProblems(selected);
    if (!cursor.peekIs(";")) {
        console::endLine(syntaxMessage);
        return std::nullopt;
    }
    return selected;
}

struct Assignment {
    PAttribute attribute;
    std::string valueToken;
};

// Checks every assignment before anything changes; prints the first failure.
bool assignmentsFit(const std::vector<Assignment>& assignments, const Relation& relation,
                    const AttributeLookup& lookup) {
    for (const Assignment& assignment : assignments) {
        const auto index = lookup.first(assignment.attribute.getPAttribute());
        if (!index) {
            console::endLine(msg::updateNoAttribute);
            return false;
        }
        const bool integer = relation.getAttributes()[*index].getType() == types::integer;
        if (integer == isQuoted(assignment.valueToken)) {
            console::endLine(msg::updateWrongType);
            return false;
        }
    }
    return true;
}

void readUpdate(TokenCursor& cursor, DBEngine& engine) {
    Relation* target = engine.findTable(cursor.take());
    if (!target) {
        console::out() << msg::relationNotFound;
        return;
    }
    if (!cursor.takeIf("SET")) return console::endLine(msg::syntaxError1);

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
                console::endLine(msg::syntaxError2);
                clean = false;
            }
            cursor.takeIf(",");
            assignments.push_back({working, std::move(valueToken)});
            working.setPAttributeName("~");
        }
        cursor.take();  // ")"
    }
    if (!cursor.peekIs("WHERE") && !cursor.peekIs(";")) return console::endLine(msg::syntaxError3);

    std::optional<ConditionRows> selected;
    if (cursor.takeIf("WHERE")) {
        selected = readWhere(cursor, *target, msg::syntaxError3);
        if (!selected) return;
        clean = clean && selected->complete();
    }
    if (!clean) return;
    const AttributeLookup lookup(*target);
    if (!assignmentsFit(assignments, *target, lookup)) return;

    const std::vector<bool> rows = selected ? rowsMatching(*target, selected->rows, !selected->rowsDropped)
                                            : std::vector<bool>(target->rowCount(), true);
    // Statement order, so a later assignment of the same attribute wins.
    for (const Assignment& assignment : assignments) {
        const std::size_t column = *lookup.first(assignment.attribute.getPAttribute());
        const std::string_view token = assignment.valueToken;
        target->getAttributes()[column].cellColumn().setWhere(rows, isQuoted(token) ? unquote(token) : token);
    }
}

void readDelete(TokenCursor& cursor, DBEngine& engine) {
    if (!cursor.takeIf("FROM")) return console::endLine(msg::syntaxError);
    Relation* target = engine.findTable(cursor.take());
    if (!target) {
        console::out() << msg::relationNotFound;
        return;
    }
    if (cursor.peekIs(";")) return target->removeRows(std::vector<bool>(target->rowCount(), true));
    if (!cursor.takeIf("WHERE")) return console::endLine(msg::syntaxError);
    const std::optional<ConditionRows> selected = readWhere(cursor, *target, msg::syntaxError);
    if (!selected || !selected->complete()) return;
    target->removeRows(rowsMatching(*target, selected->rows, !selected->rowsDropped));
}

// --- SHOW and queries ---

void readShow(TokenCursor& cursor, DBEngine& engine) {
    if (const Relation* stored = engine.findTable(cursor.peek()); stored && !infixOperatorAt(cursor, 1)) {
        stored->display();
        cursor.take();
        return;
    }
    evaluateExpression(cursor, engine).get().display();
}

}  // namespace

StatementEnd runCreate(TokenCursor cursor, DBEngine& engine) {
    return readStatement(cursor, [&](TokenCursor& at) { readCreate(at, engine); });
}

StatementEnd runInsert(TokenCursor cursor, DBEngine& engine) {
    return readStatement(cursor, [&](TokenCursor& at) { readInsert(at, engine); });
}

StatementEnd runUpdate(TokenCursor cursor, DBEngine& engine) {
    return readStatement(cursor, [&](TokenCursor& at) { readUpdate(at, engine); });
}

StatementEnd runDelete(TokenCursor cursor, DBEngine& engine) {
    return readStatement(cursor, [&](TokenCursor& at) { readDelete(at, engine); });
}

StatementEnd runShow(TokenCursor cursor, DBEngine& engine) {
    return readStatement(cursor, [&](TokenCursor& at) { readShow(at, engine); });
}

StatementEnd runQuery(TokenCursor cursor, DBEngine& engine) {
    return readStatement(cursor, [&](TokenCursor& at) {
        const PRelation target(at.take());
        at.take();  // "<-"
        Relation result = evaluateExpression(at, engine).release();
        result.setTableName(target.getName());
        engine.createTable(std::move(result));
    });
}
