#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "storage/Relation.h"

// Whole-row hashing and equality: the one definition of "the same row" that
// union, difference, the "||" of conditions and the row matching of UPDATE and
// DELETE use. Two rows are equal when every cell is the same text.
std::uint64_t rowHash(const Relation& relation, std::size_t row);
// The hash of every row, computed column by column (the same values as rowHash).
std::vector<std::uint64_t> rowHashes(const Relation& relation);
bool rowsEqual(const Relation& a, std::size_t rowA, const Relation& b, std::size_t rowB);

// The same on a key: the cells at the listed positions, in list order (a
// position may stand twice). Joins, division and grouping match rows on keys.
using ColumnList = std::vector<std::size_t>;
ColumnList allColumns(const Relation& relation);
std::uint64_t rowHash(const Relation& relation, std::size_t row, const ColumnList& key);
bool rowsEqual(const Relation& a, std::size_t rowA, const ColumnList& keyA, const Relation& b, std::size_t rowB,
               const ColumnList& keyB);

// For whole relations (union and difference): the rows are split by hash into
// partitions small enough for their hash table to stay in cache, and each
// partition is matched on its own. Equal rows share a partition, and rows keep
// their order within it, so the flags are those of one pass over all rows.
// Both relations must have the same number of attributes.
//
// Flags the rows of `rows` whose value occurs in no row of `other`.
std::vector<bool> rowsAbsentFrom(const Relation& rows, const Relation& other);
// Flags the rows of `rows` whose value occurs neither in `existing` nor in an
// earlier flagged row of `rows`: the rows a union appends, in order.
std::vector<bool> newDistinctRows(const Relation& rows, const Relation& existing);

// The same partitioned matching on keys (lists of the same length):
//
// Flags the rows of `rows` whose key occurs in no row of `other`.
std::vector<bool> keysAbsentFrom(const Relation& rows, const ColumnList& rowsKey, const Relation& other,
                                 const ColumnList& otherKey);
// For each row of `rows`, the first row of `other` with an equal key, or noRow.
inline constexpr std::size_t noRow = static_cast<std::size_t>(-1);
std::vector<std::size_t> firstMatches(const Relation& rows, const ColumnList& rowsKey, const Relation& other,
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

// A set of row values, holding references to rows of two relations with the same
// number of attributes (side 0 and side 1; they may be the same relation).
// Expected linear time: an open-addressing table keyed by row hash.
class RowSet {
public:
    RowSet(const Relation& first, const Relation& second, std::size_t expectedRows);

    // Adds the row unless an equal row is already in the set; true when added.
    bool insert(int side, std::size_t row);
    bool contains(int side, std::size_t row) const;

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint64_t ref = 0;  // 0: empty; otherwise (row * 2 + side) + 1
    };
    const Relation& relation(int side) const { return side == 0 ? first_ : second_; }
    // The slot holding an equal row, or the empty slot where it would go.
    std::size_t find(int side, std::size_t row, std::uint64_t hash) const;
    void grow();

    const Relation& first_;
    const Relation& second_;
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};
