#include "engine/DBEngine.h"

#include <algorithm>
#include <new>

void DBEngine::createTable(std::string name) { relations.emplace_back(std::move(name)); }

void DBEngine::createTable(std::string name, std::vector<Attribute> attributes) {
    relations.emplace_back(std::move(name), std::move(attributes));
}

void DBEngine::createTable(Relation relation) { relations.push_back(std::move(relation)); }

Status DBEngine::insertRow(std::string_view name, const Tuple& values) {
    std::size_t refused = 0;
    Relation* first = nullptr;
    for (Relation& relation : relations) {
        if (relation.getTableName() != name) continue;
        if (relation.appendTuple(values) != Status::ok) {
            ++refused;
        } else if (!first) {
            first = &relation;
        }
    }
    if (refused == 0) {
        if (first) referLastCommandTo(*first);
        return Status::ok;
    }
    return Status(Status::sizesDiffer, std::string(name)).withCount(refused);
}

void DBEngine::referLastCommandTo(Relation& relation) {
    // The log keeps the INSERT line that made the row as a reference to the
    // row's cells when they are its values: the values are then held once.
    if (relation.rowCount() == 0 || !relation.isRectangular()) return;
    referredColumns.clear();
    for (Attribute& attribute : relation.getAttributes())
        referredColumns.push_back(&attribute.cellColumn());
    try {
        commands.referLastLineTo(referredColumns, relation.rowCount() - 1);
    } catch (const std::bad_alloc&) {
        // The line stays as it was kept: referring to the row only saves memory.
    }
}

void DBEngine::deleteRelation(const std::string& name) {
    std::erase_if(relations, [&](const Relation& relation) { return relation.getTableName() == name; });
}

Relation* DBEngine::findTable(std::string_view name) {
    for (Relation& relation : relations) {
        if (relation.getTableName() == name) return &relation;
    }
    return nullptr;
}

const Relation* DBEngine::findTable(std::string_view name) const {
    return const_cast<DBEngine*>(this)->findTable(name);
}

std::vector<Relation*> DBEngine::tablesNamed(std::string_view name) {
    std::vector<Relation*> found;
    for (Relation& relation : relations) {
        if (relation.getTableName() == name) found.push_back(&relation);
    }
    return found;
}

Status DBEngine::save(const std::string& name) const {
    // The last entry is the SAVE statement being executed.
    const std::size_t count = commands.empty() ? 0 : commands.size() - 1;
    return dbfile::writeLog(dbfile::fileName(name), commands, count, true);
}

Status DBEngine::save() const { return dbfile::writeLog(dbfile::allLinesFile, commands, commands.size(), false); }
