// The relational operators of the engine: they build new relations from the
// ones they are given and never touch the catalogue.
#include "engine/Operators.h"

#include <set>
#include <unordered_map>

#include "common/Interrupt.h"
#include "common/Memory.h"
#include "engine/RowSet.h"

namespace {

// Whether a result fits that holds the first relation and the flagged rows of
// the second.
bool fitsWith(const Relation& first, const Relation& second, const std::vector<bool>& added) {
    // Both operands whole fit: so does the result. Otherwise count the rows.
    const std::size_t firstBytes = first.storageBytes();
    if (memory::fits(memory::plus(firstBytes, second.storageBytes()))) return true;
    std::vector<std::size_t> rows;
    for (std::size_t row = 0; row < added.size(); ++row) {
        if (added[row]) rows.push_back(row);
    }
    return memory::fits(memory::plus(firstBytes, second.storageBytesOf(rows)));
}

}  // namespace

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
    const std::vector<bool> appended = newDistinctRows(second, first);
    if (interruption::requested()) return {Relation(), Status::interrupted};
    if (!fitsWith(first, second, appended)) return {Relation(), Status::notEnoughMemory};
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < appended.size(); ++i) {
        if (appended[i]) rows.push_back(i);
    }
    // Built column by column: the first's cells whole, then the new rows of
    // the second; both copies stop at safe points when interrupted.
    Relation result = first.withoutRows();
    result.setTableName(temporaryName);
    auto& columns = result.getAttributes();
    for (std::size_t j = 0; j < columns.size(); ++j) {
        columns[j].cellColumn().appendAll(first.getAttributes()[j].cellColumn());
        columns[j].cellColumn().appendRows(second.getAttributes()[j].cellColumn(), rows);
    }
    if (interruption::requested()) return {Relation(), Status::interrupted};
    return {std::move(result)};
}

Result<Relation> differenceOf(const Relation& first, const Relation& second) {
    if (!first.sameAttributeNames(second)) return {Relation(), Status::diffIncompatible};
    const std::vector<bool> absent = rowsAbsentFrom(first, second);
    if (interruption::requested()) return {Relation(), Status::interrupted};
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < absent.size(); ++i) {
        if (absent[i]) kept.push_back(i);
    }
    Relation result = first.withRows(kept);
    if (interruption::requested()) return {Relation(), Status::interrupted};
    result.setTableName(temporaryName);
    return {std::move(result)};
}

Result<Relation> productOf(const Relation& first, const Relation& second) {
    const std::size_t firstRows = first.rowCount();
    const std::size_t secondRows = second.rowCount();
    const std::size_t rows = memory::times(firstRows, secondRows);
    std::size_t needed = 0;
    for (const Attribute& attribute : first.getAttributes()) {
        const std::size_t bytes = attribute.cellColumn().byteSizeOfFirst(firstRows);
        needed = memory::plus(needed, TextColumn::storageFor(rows, memory::times(bytes, secondRows)));
    }
    for (const Attribute& attribute : second.getAttributes()) {
        const std::size_t bytes = attribute.cellColumn().byteSizeOfFirst(secondRows);
        needed = memory::plus(needed, TextColumn::storageFor(rows, memory::times(bytes, firstRows)));
    }
    if (!memory::fits(needed)) return {Relation(temporaryName), Status::notEnoughMemory};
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
    if (interruption::requested()) return {Relation(temporaryName), Status::interrupted};
    return {Relation(temporaryName, std::move(columns))};
}
