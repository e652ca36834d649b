#include "engine/Joins.h"

#include <string_view>
#include <unordered_set>

namespace {

// The result's columns: copies of the given attributes of each source without
// their cells, filled with the cells of the listed rows, in list order.
void appendColumns(std::vector<Attribute>& columns, const Relation& source, const ColumnList& attributes,
                   const std::vector<std::size_t>& rows) {
    for (std::size_t position : attributes) {
        const Attribute& attribute = source.columns()[position];
        columns.push_back(attribute.withoutCells());
        columns.back().column().appendRows(attribute.column(), rows);
    }
}

Relation rowsOfFirst(const Relation& first, const std::vector<std::size_t>& rows) {
    Relation result = first.withRows(rows);
    result.setTableName("TEMP");
    return result;
}

// The rows of the first for which some row of the second matches (or, with
// `matching` false, none does) on every common name.
Relation matchedRows(const Relation& first, const Relation& second, bool matching) {
    CommonNames common = commonNames(first, second);
    RowSet keys(first, std::move(common.first), second, std::move(common.second), second.rowCount());
    for (std::size_t row = 0; row < second.rowCount(); ++row)
        keys.insert(1, row);
    std::vector<std::size_t> kept;
    for (std::size_t row = 0; row < first.rowCount(); ++row) {
        if (keys.contains(0, row) == matching) kept.push_back(row);
    }
    return rowsOfFirst(first, kept);
}

}  // namespace

CommonNames commonNames(const Relation& first, const Relation& second) {
    const AttributeLookup inSecond(second);
    std::unordered_set<std::string_view> seen;
    CommonNames common;
    const auto& attributes = first.columns();
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        const std::string_view name = attributes[i].nameRef();
        if (!seen.insert(name).second) continue;  // only the first attribute of a name
        if (const auto position = inSecond.first(name)) {
            common.first.push_back(i);
            common.second.push_back(*position);
        }
    }
    return common;
}

MatchResult intersection(const Relation& first, const Relation& second) {
    if (!first.sameAttributeNames(second)) return {first, MatchFailure::notUnionCompatible};
    const std::vector<bool> absent = rowsAbsentFrom(first, second);
    std::vector<std::size_t> kept;
    for (std::size_t row = 0; row < absent.size(); ++row) {
        if (!absent[row]) kept.push_back(row);
    }
    return {rowsOfFirst(first, kept)};
}

Relation naturalJoin(const Relation& first, const Relation& second) {
    const CommonNames common = commonNames(first, second);
    // The second's rows grouped by key, each group's rows in order (a counting
    // sort); each row of the first then meets its group.
    RowSet keys(first, common.first, second, common.second, second.rowCount());
    const RowGroups groups = groupRows(keys, 1, second.rowCount());
    std::vector<std::size_t> starts(groups.firstRows.size() + 1, 0);
    for (std::size_t group : groups.groupOf)
        ++starts[group + 1];
    for (std::size_t g = 1; g < starts.size(); ++g)
        starts[g] += starts[g - 1];
    std::vector<std::size_t> grouped(groups.groupOf.size());
    std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
    for (std::size_t row = 0; row < groups.groupOf.size(); ++row)
        grouped[next[groups.groupOf[row]]++] = row;

    std::vector<std::size_t> firstRows;
    std::vector<std::size_t> secondRows;
    for (std::size_t row = 0; row < first.rowCount(); ++row) {
        const auto member = keys.find(0, row);
        if (!member) continue;
        const std::size_t group = groups.groupOf[member->row];
        for (std::size_t i = starts[group]; i < starts[group + 1]; ++i) {
            firstRows.push_back(row);
            secondRows.push_back(grouped[i]);
        }
    }

    const AttributeLookup inFirst(first);
    ColumnList kept;
    for (std::size_t j = 0; j < second.columns().size(); ++j) {
        if (!inFirst.first(second.columns()[j].nameRef())) kept.push_back(j);
    }
    std::vector<Attribute> columns;
    columns.reserve(first.columns().size() + kept.size());
    appendColumns(columns, first, allColumns(first), firstRows);
    appendColumns(columns, second, kept, secondRows);
    return Relation("TEMP", std::move(columns));
}

Relation semijoin(const Relation& first, const Relation& second) { return matchedRows(first, second, true); }

Relation antijoin(const Relation& first, const Relation& second) { return matchedRows(first, second, false); }

MatchResult division(const Relation& dividend, const Relation& divisor) {
    const AttributeLookup inDividend(dividend);
    for (const Attribute& attribute : divisor.columns()) {
        if (!inDividend.first(attribute.nameRef())) return {dividend, MatchFailure::divisorNameMissing};
    }
    const AttributeLookup inDivisor(divisor);
    ColumnList quotient;
    for (std::size_t j = 0; j < dividend.columns().size(); ++j) {
        if (!inDivisor.first(dividend.columns()[j].nameRef())) quotient.push_back(j);
    }
    const CommonNames common = commonNames(dividend, divisor);

    // The divisor's distinct keys, and which of them each dividend row has.
    RowSet divisorKeys(dividend, common.first, divisor, common.second, divisor.rowCount());
    std::size_t distinctKeys = 0;
    for (std::size_t row = 0; row < divisor.rowCount(); ++row) {
        if (divisorKeys.insert(1, row)) ++distinctKeys;
    }
    // Each candidate (a distinct quotient combination) counts the distinct
    // divisor keys it occurs with: one per distinct (combination, key) pair.
    RowSet combinations(dividend, quotient, dividend, quotient, dividend.rowCount());
    const RowGroups candidates = groupRows(combinations, 0, dividend.rowCount());
    ColumnList pairColumns = quotient;
    pairColumns.insert(pairColumns.end(), common.first.begin(), common.first.end());
    RowSet pairs(dividend, pairColumns, dividend, pairColumns, dividend.rowCount());
    std::vector<std::size_t> keysSeen(candidates.firstRows.size(), 0);
    for (std::size_t row = 0; row < dividend.rowCount(); ++row) {
        if (divisorKeys.contains(0, row) && pairs.insert(0, row)) ++keysSeen[candidates.groupOf[row]];
    }
    std::vector<std::size_t> qualifying;
    for (std::size_t c = 0; c < candidates.firstRows.size(); ++c) {
        if (keysSeen[c] == distinctKeys) qualifying.push_back(candidates.firstRows[c]);
    }
    std::vector<Attribute> columns;
    appendColumns(columns, dividend, quotient, qualifying);
    return {Relation("TEMP", std::move(columns))};
}
