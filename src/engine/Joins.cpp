#include "engine/Joins.h"

#include <string_view>
#include <unordered_set>

namespace {

// The result's columns: copies of the given attributes of each source without
// their cells, filled with the cells of the listed rows, in list order.
void appendColumns(std::vector<Attribute>& columns, const Relation& source, const ColumnList& attributes,
                   const std::vector<std::size_t>& rows) {
    for (std::size_t position : attributes) {
        const Attribute& attribute = source.getAttributes()[position];
        columns.push_back(attribute.withoutCells());
        columns.back().cellColumn().appendRows(attribute.cellColumn(), rows);
    }
}

Relation rowsOfFirst(const Relation& first, const std::vector<std::size_t>& rows) {
    Relation result = first.withRows(rows);
    result.setTableName(temporaryName);
    return result;
}

// The rows of the first for which some row of the second matches (or, with
// `matching` false, none does) on every common name.
Relation matchedRows(const Relation& first, const Relation& second, bool matching) {
    const CommonNames common = commonNames(first, second);
    const std::vector<bool> absent = keysAbsentFrom(first, common.first, second, common.second);
    std::vector<std::size_t> kept;
    for (std::size_t row = 0; row < absent.size(); ++row) {
        if (absent[row] != matching) kept.push_back(row);
    }
    return rowsOfFirst(first, kept);
}

// The pairs of a row of the first and a row of the second that are equal on
// the keys, in the product's order: by the first's rows, then the second's.
struct RowPairs {
    std::vector<std::size_t> first;
    std::vector<std::size_t> second;
};

RowPairs matchingPairs(const Relation& first, const ColumnList& firstKey, const Relation& second,
                       const ColumnList& secondKey) {
    // The second's rows laid out by key group, each group's rows in order (a
    // counting sort on the group's first row); each row of the first then meets
    // the group of the first row of the second with an equal key.
    const std::vector<std::size_t> groupOfSecond = firstEqualRows(second, secondKey);
    const std::size_t secondCount = groupOfSecond.size();
    std::vector<std::size_t> starts(secondCount + 1, 0);
    for (std::size_t group : groupOfSecond)
        ++starts[group + 1];
    for (std::size_t g = 1; g < starts.size(); ++g)
        starts[g] += starts[g - 1];
    std::vector<std::size_t> grouped(secondCount);
    std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
    for (std::size_t row = 0; row < secondCount; ++row)
        grouped[next[groupOfSecond[row]]++] = row;

    const std::vector<std::size_t> partners = firstMatches(first, firstKey, second, secondKey);
    RowPairs pairs;
    for (std::size_t row = 0; row < partners.size(); ++row) {
        const std::size_t group = partners[row];
        if (group == noRow) continue;
        for (std::size_t i = starts[group]; i < starts[group + 1]; ++i) {
            pairs.first.push_back(row);
            pairs.second.push_back(grouped[i]);
        }
    }
    return pairs;
}

}  // namespace

CommonNames commonNames(const Relation& first, const Relation& second) {
    const AttributeLookup inSecond(second);
    std::unordered_set<std::string_view> seen;
    CommonNames common;
    const auto& attributes = first.getAttributes();
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        const std::string_view name = attributes[i].getName();
        if (!seen.insert(name).second) continue;  // only the first attribute of a name
        if (const auto position = inSecond.first(name)) {
            common.first.push_back(i);
            common.second.push_back(*position);
        }
    }
    return common;
}

Result<Relation> intersection(const Relation& first, const Relation& second) {
    if (!first.sameAttributeNames(second)) return {first, Status::intersectIncompatible};
    const std::vector<bool> absent = rowsAbsentFrom(first, second);
    std::vector<std::size_t> kept;
    for (std::size_t row = 0; row < absent.size(); ++row) {
        if (!absent[row]) kept.push_back(row);
    }
    return {rowsOfFirst(first, kept)};
}

Relation naturalJoin(const Relation& first, const Relation& second) {
    const CommonNames common = commonNames(first, second);
    const RowPairs pairs = matchingPairs(first, common.first, second, common.second);
    const AttributeLookup inFirst(first);
    ColumnList kept;
    for (std::size_t j = 0; j < second.getAttributes().size(); ++j) {
        if (!inFirst.first(second.getAttributes()[j].getName())) kept.push_back(j);
    }
    std::vector<Attribute> columns;
    columns.reserve(first.getAttributes().size() + kept.size());
    appendColumns(columns, first, allColumns(first), pairs.first);
    appendColumns(columns, second, kept, pairs.second);
    return Relation(temporaryName, std::move(columns));
}

Relation equalityJoin(const Relation& first, std::size_t firstColumn, const Relation& second,
                      std::size_t secondColumn) {
    const RowPairs pairs = matchingPairs(first, {firstColumn}, second, {secondColumn});
    std::vector<Attribute> columns;
    columns.reserve(first.getAttributes().size() + second.getAttributes().size());
    appendColumns(columns, first, allColumns(first), pairs.first);
    appendColumns(columns, second, allColumns(second), pairs.second);
    return Relation(temporaryName, std::move(columns));
}

Relation semijoin(const Relation& first, const Relation& second) { return matchedRows(first, second, true); }

Relation antijoin(const Relation& first, const Relation& second) { return matchedRows(first, second, false); }

Result<Relation> division(const Relation& dividend, const Relation& divisor) {
    const AttributeLookup inDividend(dividend);
    for (const Attribute& attribute : divisor.getAttributes()) {
        if (!inDividend.first(attribute.getName())) return {dividend, Status::divisorNameMissing};
    }
    const AttributeLookup inDivisor(divisor);
    ColumnList quotient;
    for (std::size_t j = 0; j < dividend.getAttributes().size(); ++j) {
        if (!inDivisor.first(dividend.getAttributes()[j].getName())) quotient.push_back(j);
    }
    const CommonNames common = commonNames(dividend, divisor);

    // The divisor's distinct keys, and whether each dividend row has one of them.
    const std::vector<std::size_t> divisorFirst = firstEqualRows(divisor, common.second);
    std::size_t distinctKeys = 0;
    for (std::size_t row = 0; row < divisorFirst.size(); ++row) {
        if (divisorFirst[row] == row) ++distinctKeys;
    }
    const std::vector<std::size_t> inDivisorKeys = firstMatches(dividend, common.first, divisor, common.second);
    // Each candidate (a distinct quotient combination) counts the distinct
    // divisor keys it occurs with: one per distinct (combination, key) pair.
    const RowGroups candidates = groupRows(dividend, quotient);
    ColumnList pairKey = quotient;
    pairKey.insert(pairKey.end(), common.first.begin(), common.first.end());
    const std::vector<std::size_t> pairFirst = firstEqualRows(dividend, pairKey);
    std::vector<std::size_t> keysSeen(candidates.firstRows.size(), 0);
    for (std::size_t row = 0; row < dividend.rowCount(); ++row) {
        if (inDivisorKeys[row] != noRow && pairFirst[row] == row) ++keysSeen[candidates.groupOf[row]];
    }
    std::vector<std::size_t> qualifying;
    for (std::size_t c = 0; c < candidates.firstRows.size(); ++c) {
        if (keysSeen[c] == distinctKeys) qualifying.push_back(candidates.firstRows[c]);
    }
    std::vector<Attribute> columns;
    appendColumns(columns, dividend, quotient, qualifying);
    return {Relation(temporaryName, std::move(columns))};
}
