// The relational operators of the engine: they build new relations from the
// ones they are given and never touch the catalogue.
#include "engine/Operators.h"

#include <set>
#include <unordered_map>

#include "engine/RowSet.h"

Relation projectionOf(std::span<const std::string> names, const Relation& relation) {
    const AttributeLookup lookup(relation);
    std::vector<Attribute> kept;
    for (const std::string& name : names) {
        for (std::size_t position : lookup.all(name))
            kept.push_back(relation.getAttributes()[position]);
    }
    return Relation(relation.getTableName() + " Projection", std::move(kept));
}

Status renameAttributes(std::span<const std::string> names, Relation& relation) {
    if (names.size() != relation.getAttributes().size()) return Status::renameCountDiffers;
    // Step i renames the first attribute that has the i-th old name at that
    // moment, so a new name equal to a later old name is found again by the
    // later step. The positions under each current name keep that search
    // logarithmic instead of a scan per step. Step i always finds a holder:
    // the steps before it that took a position of that name number fewer than
    // the attributes that had it, and a renaming to it only adds one.
    const std::vector<std::string> current = relation.getAttributeNames();
    std::unordered_map<std::string, std::set<std::size_t>> positions;
    for (std::size_t i = 0; i < current.size(); ++i)
        positions[current[i]].insert(i);
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::set<std::size_t>& holders = positions[current[i]];
        const std::size_t position = *holders.begin();
        holders.erase(holders.begin());
        relation.getAttributes()[position].setName(names[i]);
        positions[names[i]].insert(position);
    }
    return Status::ok;
}

Result<Relation> unionOf(const Relation& first, const Relation& second) {
    if (!first.sameAttributeNames(second)) return {Relation(), Status::unionIncompatible};
    Relation result = first;
    result.setTableName(temporaryName);
    const std::vector<bool> appended = newDistinctRows(second, first);
    for (std::size_t i = 0; i < appended.size(); ++i) {
        if (appended[i]) result.appendRowFrom(second, i);
    }
    return {std::move(result)};
}

Result<Relation> differenceOf(const Relation& first, const Relation& second) {
    if (!first.sameAttributeNames(second)) return {Relation(), Status::diffIncompatible};
    const std::vector<bool> absent = rowsAbsentFrom(first, second);
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < absent.size(); ++i) {
        if (absent[i]) kept.push_back(i);
    }
    Relation result = first.withRows(kept);
    result.setTableName(temporaryName);
    return {std::move(result)};
}

Relation productOf(const Relation& first, const Relation& second) {
    const std::size_t firstRows = first.rowCount();
    const std::size_t secondRows = second.rowCount();
    std::vector<Attribute> columns;
    columns.reserve(first.getAttributes().size() + second.getAttributes().size());
    // Row (k, l) of the result is row k of the first followed by row l of the
    // second: each first cell repeats secondRows times in a row, and the whole
    // second column repeats firstRows times.
    for (const Attribute& attribute : first.getAttributes()) {
        columns.push_back(attribute.withoutCells());
        columns.back().cellColumn().appendEachRepeated(attribute.cellColumn(), firstRows, secondRows);
    }
    for (const Attribute& attribute : second.getAttributes()) {
        columns.push_back(attribute.withoutCells());
        columns.back().cellColumn().appendRepeated(attribute.cellColumn(), secondRows, firstRows);
    }
    return Relation(temporaryName, std::move(columns));
}
