#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "storage/Relation.h"

// Row hashing and equality: the one definition of "the same row" that union,
// difference, the "||" of conditions, the row matching of UPDATE and DELETE,
// the joins, division and grouping use. Two rows are equal when every cell of
// their keys is the same text.
//
// A key is which cells of a row make its value: every cell in order
// (WholeRow), or the cells at listed positions (ColumnList, in list order; a
// position may stand twice). Rows match when their keys have the same length
// and the same cells.
using ColumnList = std::vector<std::size_t>;

class WholeRow {
public:
    explicit WholeRow(const Relation& relation) : count(relation.getAttributes().size()) {}
    std::size_t size() const { return count; }
    std::size_t operator[](std::size_t j) const { return j; }

private:
    std::size_t count;
};

ColumnList allColumns(const Relation& relation);

std::uint64_t rowHash(const Relation& relation, std::size_t row);
std::uint64_t rowHash(const Relation& relation, std::size_t row, const ColumnList& key);

// The 8 and the 4 bytes at a place in a text, as one number: the loads of the
// inline compares and hashes of short cells.
inline std::uint64_t wordAt(const char* at) {
    std::uint64_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
inline std::uint32_t halfAt(const char* at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Whether two cells are the same text. Inline, with word compares for the
// short cells that are the common case: a call to memcmp per cell is a large
// part of a probe's cost.
[[gnu::always_inline]] inline bool sameText(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    const char* const p = a.data();
    const char* const q = b.data();
    if (n > 16) return std::memcmp(p, q, n) == 0;
    // Two loads that overlap cover every length from 8 to 16 and from 4 to 8.
    if (n >= 8) return wordAt(p) == wordAt(q) && wordAt(p + n - 8) == wordAt(q + n - 8);
    if (n >= 4) return halfAt(p) == halfAt(q) && halfAt(p + n - 4) == halfAt(q + n - 4);
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] != q[i]) return false;
    }
    return true;
}

template <typename KeyA, typename KeyB>
bool keysEqual(const Relation& a, std::size_t rowA, const KeyA& keyA, const Relation& b, std::size_t rowB,
               const KeyB& keyB) {
    if (keyA.size() != keyB.size()) return false;
    const auto& left = a.getAttributes();
    const auto& right = b.getAttributes();
    for (std::size_t j = 0; j < keyA.size(); ++j) {
        if (!sameText(left[keyA[j]].cell(rowA), right[keyB[j]].cell(rowB))) return false;
    }
    return true;
}
inline bool rowsEqual(const Relation& a, std::size_t rowA, const Relation& b, std::size_t rowB) {
    return keysEqual(a, rowA, WholeRow(a), b, rowB, WholeRow(b));
}
inline bool rowsEqual(const Relation& a, std::size_t rowA, const ColumnList& keyA, const Relation& b, std::size_t rowB,
                      const ColumnList& keyB) {
    return keysEqual(a, rowA, keyA, b, rowB, keyB);
}

inline constexpr std::size_t noRow = static_cast<std::size_t>(-1);

// A set of row values, holding references to rows of two relations (side 0
// and side 1; they may be the same relation), each with its key. Expected
// linear time: an open-addressing table keyed by row hash. For rows taken one
// at a time (the "||" of conditions, the matching of UPDATE and DELETE); the
// operations on whole relations below have tables of their own.
template <typename Key>
class KeyedRowSet {
public:
    KeyedRowSet(const Relation& first, Key firstKey, const Relation& second, Key secondKey,
                std::size_t expectedRows = 0)
        : firstRelation(first), secondRelation(second), firstKey(std::move(firstKey)), secondKey(std::move(secondKey)) {
        reset(expectedRows);
    }

    // Empties the set, sized for the expected number of rows; keeps its memory.
    void reset(std::size_t expectedRows);
    // Adds the row unless an equal row is already in the set; true when added.
    // Grows the table when it fills up.
    bool insert(int side, std::size_t row);
    bool contains(int side, std::size_t row) const { return find(side, row, hashOf(side, row)) != noRow; }

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint64_t ref = 0;  // 0: empty; otherwise reference(side, row) + 1
    };
    static std::uint64_t reference(int side, std::size_t row) {
        return static_cast<std::uint64_t>(row) << 1 | static_cast<std::uint64_t>(side);
    }
    const Relation& relation(int side) const { return side == 0 ? firstRelation : secondRelation; }
    const Key& key(int side) const { return side == 0 ? firstKey : secondKey; }
    std::uint64_t hashOf(int side, std::size_t row) const;
    // Whether the slot, which is in use, holds a row equal to the given one.
    bool holds(int side, std::size_t row, std::uint64_t hash, const Slot& slot) const;
    // Adds the row unless an equal row is there; true when added. REQUIRES:
    // room, as reset gives for the expected number of rows.
    bool place(int side, std::size_t row, std::uint64_t hash);
    // The row of an equal value in the set (of either side), or noRow.
    std::size_t find(int side, std::size_t row, std::uint64_t hash) const;
    void grow();

    const Relation& firstRelation;
    const Relation& secondRelation;
    Key firstKey;
    Key secondKey;
    std::vector<Slot> slotList;
    std::size_t tableSize = 0;  // slots in use by the table: a power of two, at most slotList.size()
    std::size_t usedSlots = 0;
};

// The set of whole rows.
class RowSet : public KeyedRowSet<WholeRow> {
public:
    RowSet(const Relation& first, const Relation& second, std::size_t expectedRows = 0)
        : KeyedRowSet(first, WholeRow(first), second, WholeRow(second), expectedRows) {}
};

// Inline, and forced so: the probe loops are the inner loops of union,
// difference and "||", and a call per probe costs them a few per cent.
template <typename Key>
[[gnu::always_inline]] inline bool KeyedRowSet<Key>::holds(int side, std::size_t row, std::uint64_t hash,
                                                           const Slot& slot) const {
    if (slot.hash != hash) return false;
    const std::uint64_t ref = slot.ref - 1;
    const int other = static_cast<int>(ref & 1);
    return keysEqual(relation(side), row, key(side), relation(other), static_cast<std::size_t>(ref >> 1), key(other));
}

template <typename Key>
inline std::uint64_t KeyedRowSet<Key>::hashOf(int side, std::size_t row) const {
    if constexpr (std::is_same_v<Key, WholeRow>) {
        return rowHash(relation(side), row);
    } else {
        return rowHash(relation(side), row, key(side));
    }
}

template <typename Key>
inline bool KeyedRowSet<Key>::insert(int side, std::size_t row) {
    if ((usedSlots + 1) * 2 > tableSize) grow();
    if (!place(side, row, hashOf(side, row))) return false;
    ++usedSlots;
    return true;
}

template <typename Key>
inline bool KeyedRowSet<Key>::place(int side, std::size_t row, std::uint64_t hash) {
    const std::size_t mask = tableSize - 1;
    std::size_t index = static_cast<std::size_t>(hash) & mask;
    while (slotList[index].ref != 0) {
        if (holds(side, row, hash, slotList[index])) return false;
        index = (index + 1) & mask;
    }
    slotList[index] = Slot{hash, reference(side, row) + 1};
    return true;
}

template <typename Key>
inline std::size_t KeyedRowSet<Key>::find(int side, std::size_t row, std::uint64_t hash) const {
    const std::size_t mask = tableSize - 1;
    for (std::size_t index = static_cast<std::size_t>(hash) & mask; slotList[index].ref != 0;
         index = (index + 1) & mask) {
        if (holds(side, row, hash, slotList[index])) return static_cast<std::size_t>((slotList[index].ref - 1) >> 1);
    }
    return noRow;
}

template <typename Key>
void KeyedRowSet<Key>::reset(std::size_t expectedRows) {
    tableSize = std::bit_ceil(expectedRows * 2 + 16);
    if (slotList.size() < tableSize) slotList.resize(tableSize);
    std::fill(slotList.begin(), slotList.begin() + static_cast<std::ptrdiff_t>(tableSize), Slot{});
    usedSlots = 0;
}

template <typename Key>
void KeyedRowSet<Key>::grow() {
    std::vector<Slot> old(slotList.begin(), slotList.begin() + static_cast<std::ptrdiff_t>(tableSize));
    tableSize *= 2;
    slotList.assign(tableSize, Slot{});
    const std::size_t mask = tableSize - 1;
    for (const Slot& slot : old) {
        if (slot.ref == 0) continue;
        std::size_t index = static_cast<std::size_t>(slot.hash) & mask;
        while (slotList[index].ref != 0)
            index = (index + 1) & mask;
        slotList[index] = slot;
    }
}

// For whole relations: the rows are split by hash into partitions small enough
// for their hash table to stay in cache, and each partition is matched on its
// own, over a copy of its rows' keys laid out row after row. Equal rows share a
// partition, and rows keep their order within it, so the results are those of
// one pass over all rows. An interrupt stops them between partitions, with the
// results unfinished.
//
// The copies of the keys take at most 16 MiB at once (beyond the rows'
// hashes): more rows are matched in several runs of partitions. Tests set a
// smaller limit, to take many runs; std::nullopt restores the default.
void setKeyRunBytes(std::optional<std::size_t> bytes);

// Union and difference (both relations with the same number of attributes):
// Flags the rows of `rows` whose value occurs in no row of `other`.
std::vector<bool> rowsAbsentFrom(const Relation& rows, const Relation& other);
// Flags the rows of `rows` whose value occurs neither in `existing` nor in an
// earlier flagged row of `rows`: the rows a union appends, in order.
std::vector<bool> newDistinctRows(const Relation& rows, const Relation& existing);

// Joins, division and grouping, on keys (lists of the same length):
// Flags the rows of `rows` whose key occurs in no row of `other`.
std::vector<bool> keysAbsentFrom(const Relation& rows, const ColumnList& rowsKey, const Relation& other,
                                 const ColumnList& otherKey);
// For each row of `rows`, the first row of `other` with an equal key, or noRow.
std::vector<std::size_t> firstMatches(const Relation& rows, const ColumnList& rowsKey, const Relation& other,
                                      const ColumnList& otherKey);
// Both of firstMatches(rows, rowsKey, other, otherKey) and
// firstEqualRows(other, otherKey), from one hashing of `other`.
struct KeyMatches {
    std::vector<std::size_t> firstOfRows;   // per row of `rows`: as firstMatches
    std::vector<std::size_t> firstOfOther;  // per row of `other`: as firstEqualRows
};
KeyMatches keyMatches(const Relation& rows, const ColumnList& rowsKey, const Relation& other,
                      const ColumnList& otherKey);
// For each row, the first row of the same relation with an equal key (itself
// for the first of its value).
std::vector<std::size_t> firstEqualRows(const Relation& relation, const ColumnList& key);

// The rows of a relation grouped by equal keys, each group numbered in the
// order of its first row.
struct RowGroups {
    std::vector<std::size_t> groupOf;    // per row
    std::vector<std::size_t> firstRows;  // per group
};
RowGroups groupRows(const Relation& relation, const ColumnList& key);

// Flags, for every row of the relation, whether it has the value of one of the
// listed rows: rows are matched by value. With `everyEqualRowListed` the caller
// knows that every row equal to a listed row is listed too, and the flags are
// the listed rows themselves, found without hashing.
std::vector<bool> rowsMatching(const Relation& relation, std::span<const std::size_t> rows, bool everyEqualRowListed);
