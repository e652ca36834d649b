#include "engine/Joins.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "common/Interrupt.h"
#include "common/Memory.h"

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
    if (interruption::requested()) return Relation(temporaryName);  // to be dropped
    std::vector<std::size_t> kept;
    for (std::size_t row = 0; row < absent.size(); ++row) {
        if (absent[row] != matching) kept.push_back(row);
    }
    return rowsOfFirst(first, kept);
}

// How the rows of a first and a second relation pair on keys, before any pair
// is listed: the second's rows laid out by key group, each group's rows in
// order (a counting sort on the group's first row), and for each row of the
// first the group of the first row of the second with an equal key, or noRow.
struct RowPairing {
    std::vector<std::size_t> groupOfSecond;  // per row of the second: its group's first row
    std::vector<std::size_t> starts;         // group g holds grouped[starts[g] .. starts[g + 1])
    std::vector<std::size_t> grouped;
    std::vector<std::size_t> partners;  // per row of the first
};

RowPairing pairingOf(const Relation& first, const ColumnList& firstKey, const Relation& second,
                     const ColumnList& secondKey) {
    RowPairing pairing;
    KeyMatches matches = keyMatches(first, firstKey, second, secondKey);
    pairing.groupOfSecond = std::move(matches.firstOfOther);
    pairing.partners = std::move(matches.firstOfRows);
    if (interruption::requested()) return pairing;  // the caller drops it
    const std::size_t secondCount = pairing.groupOfSecond.size();
    pairing.starts.assign(secondCount + 1, 0);
    for (std::size_t group : pairing.groupOfSecond)
        ++pairing.starts[group + 1];
    for (std::size_t g = 1; g < pairing.starts.size(); ++g)
        pairing.starts[g] += pairing.starts[g - 1];
    pairing.grouped.resize(secondCount);
    std::vector<std::size_t> next(pairing.starts.begin(), pairing.starts.end() - 1);
    for (std::size_t row = 0; row < secondCount; ++row)
        pairing.grouped[next[pairing.groupOfSecond[row]]++] = row;
    return pairing;
}

// The pairs of a row of the first and a row of the second that are equal on
// the keys, in the product's order: by the first's rows, then the second's.
struct RowPairs {
    std::vector<std::size_t> first;
    std::vector<std::size_t> second;
};

RowPairs pairsOf(const RowPairing& pairing) {
    const auto groupSize = [&](std::size_t group) { return pairing.starts[group + 1] - pairing.starts[group]; };
    std::size_t count = 0;
    for (std::size_t group : pairing.partners) {
        if (group != noRow) count += groupSize(group);
    }
    RowPairs pairs;
    pairs.first.reserve(count);
    pairs.second.reserve(count);
    for (std::size_t row = 0; row < pairing.partners.size(); ++row) {
        const std::size_t group = pairing.partners[row];
        if (group == noRow) continue;
        for (std::size_t i = pairing.starts[group]; i < pairing.starts[group + 1]; ++i) {
            pairs.first.push_back(row);
            pairs.second.push_back(pairing.grouped[i]);
        }
    }
    return pairs;
}

// The least memory of the listed columns of a source whose row r is repeated
// times[r] times.
std::size_t storageRepeated(const Relation& source, const ColumnList& columns, const std::vector<std::size_t>& times,
                            std::size_t rows) {
    std::size_t bytes = 0;
    for (std::size_t position : columns) {
        const Attribute& attribute = source.getAttributes()[position];
        std::size_t textBytes = 0;
        for (std::size_t row = 0; row < times.size(); ++row)
            textBytes = memory::plus(textBytes, memory::times(times[row], attribute.cell(row).size()));
        bytes = memory::plus(bytes, TextColumn::storageFor(rows, textBytes));
    }
    return bytes;
}

// Whether the join fits, counted from its matches before any pair is listed:
// row r of the first pairs with every row of its partner group of the second,
// so it occurs that group's size times, and a row of the second as often as
// rows of the first meet its group. The pair lists take two indexes a pair.
// When the operands whole, each taken as often as its most repeated row, fit,
// the cells need not be counted.
bool joinFits(const Relation& first, const Relation& second, const ColumnList& keptOfSecond,
              const RowPairing& pairing) {
    const std::vector<std::size_t>& partners = pairing.partners;
    const std::vector<std::size_t>& starts = pairing.starts;
    std::vector<std::size_t> firstTimes(partners.size(), 0);
    std::vector<std::size_t> meetings(starts.size() - 1, 0);
    std::size_t pairs = 0;
    std::size_t mostFirst = 0;
    std::size_t mostSecond = 0;
    for (std::size_t row = 0; row < partners.size(); ++row) {
        if (partners[row] == noRow) continue;
        firstTimes[row] = starts[partners[row] + 1] - starts[partners[row]];
        mostFirst = std::max(mostFirst, firstTimes[row]);
        mostSecond = std::max(mostSecond, ++meetings[partners[row]]);
        pairs = memory::plus(pairs, firstTimes[row]);
    }
    const std::size_t pairLists = memory::times(pairs, 2 * sizeof(std::size_t));
    const std::size_t atMost =
        memory::plus(memory::times(mostFirst, first.storageBytes()), memory::times(mostSecond, second.storageBytes()));
    if (memory::fits(memory::plus(pairLists, atMost))) return true;
    std::vector<std::size_t> secondTimes(pairing.groupOfSecond.size());
    for (std::size_t row = 0; row < secondTimes.size(); ++row)
        secondTimes[row] = meetings[pairing.groupOfSecond[row]];
    std::size_t bytes = memory::plus(pairLists, storageRepeated(first, allColumns(first), firstTimes, pairs));
    bytes = memory::plus(bytes, storageRepeated(second, keptOfSecond, secondTimes, pairs));
    return memory::fits(bytes);
}

// The rows that pair on the keys, with the first's columns and the second's
// listed ones; refused before any pair is listed when they would not fit.
Result<Relation> joinedRows(const Relation& first, const ColumnList& firstKey, const Relation& second,
                            const ColumnList& secondKey, const ColumnList& keptOfSecond) {
    const RowPairing pairing = pairingOf(first, firstKey, second, secondKey);
    if (interruption::requested()) return {Relation(temporaryName), Status::interrupted};
    if (!joinFits(first, second, keptOfSecond, pairing)) return {Relation(temporaryName), Status::notEnoughMemory};
    const RowPairs pairs = pairsOf(pairing);
    std::vector<Attribute> columns;
    columns.reserve(first.getAttributes().size() + keptOfSecond.size());
    appendColumns(columns, first, allColumns(first), pairs.first);
    appendColumns(columns, second, keptOfSecond, pairs.second);
    if (interruption::requested()) return {Relation(temporaryName), Status::interrupted};
    return {Relation(temporaryName, std::move(columns))};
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
    if (interruption::requested()) return {Relation(temporaryName), Status::interrupted};
    std::vector<std::size_t> kept;
    for (std::size_t row = 0; row < absent.size(); ++row) {
        if (!absent[row]) kept.push_back(row);
    }
    return {rowsOfFirst(first, kept)};
}

Result<Relation> naturalJoin(const Relation& first, const Relation& second) {
    const CommonNames common = commonNames(first, second);
    const AttributeLookup inFirst(first);
    ColumnList kept;
    for (std::size_t j = 0; j < second.getAttributes().size(); ++j) {
        if (!inFirst.first(second.getAttributes()[j].getName())) kept.push_back(j);
    }
    return joinedRows(first, common.first, second, common.second, kept);
}

Result<Relation> equalityJoin(const Relation& first, std::size_t firstColumn, const Relation& second,
                              std::size_t secondColumn) {
    return joinedRows(first, {firstColumn}, second, {secondColumn}, allColumns(second));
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
    const auto interrupted = [] { return Result<Relation>{Relation(temporaryName), Status::interrupted}; };
    if (interruption::requested()) return interrupted();
    // Each candidate (a distinct quotient combination) counts the distinct
    // divisor keys it occurs with: one per distinct (combination, key) pair.
    const RowGroups candidates = groupRows(dividend, quotient);
    ColumnList pairKey = quotient;
    pairKey.insert(pairKey.end(), common.first.begin(), common.first.end());
    const std::vector<std::size_t> pairFirst = firstEqualRows(dividend, pairKey);
    if (interruption::requested()) return interrupted();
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
