#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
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
std::uint64_t rowHash(const Relation& relation, std::size_t row, const ColumnList& columns);
bool rowsEqual(const Relation& a, std::size_t rowA, const ColumnList& columnsA, const Relation& b, std::size_t rowB,
               const ColumnList& columnsB);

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

// A set of row values, holding references to rows of two relations with the same
// number of attributes (side 0 and side 1; they may be the same relation).
// Expected linear time: an open-addressing table keyed by row hash.
class RowSet {
public:
    RowSet(const Relation& first, const Relation& second, std::size_t expectedRows);
    // Rows are equal when their keys are: the listed cells of each side (lists
    // of the same length).
    RowSet(const Relation& first, ColumnList firstKey, const Relation& second, ColumnList secondKey,
           std::size_t expectedRows);

    // A row held by the set.
    struct Member {
        int side;
        std::size_t row;
    };

    // Adds the row unless an equal row is already in the set; true when added.
    bool insert(int side, std::size_t row);
    bool contains(int side, std::size_t row) const { return find(side, row).has_value(); }
    // The member equal to the row, after adding the row itself when there was none.
    Member insertOrFind(int side, std::size_t row);
    // The member equal to the row, if any.
    std::optional<Member> find(int side, std::size_t row) const;

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint64_t ref = 0;  // 0: empty; otherwise (row * 2 + side) + 1
    };
    const Relation& relation(int side) const { return side == 0 ? first_ : second_; }
    const ColumnList& key(int side) const { return side == 0 ? firstKey_ : secondKey_; }
    std::uint64_t hashOf(int side, std::size_t row) const { return rowHash(relation(side), row, key(side)); }
    static Member memberOf(const Slot& slot);
    // The member equal to the row, and whether it is the row itself, just added.
    std::pair<Member, bool> place(int side, std::size_t row);
    // The slot holding an equal row, or the empty slot where it would go.
    std::size_t slotOf(int side, std::size_t row, std::uint64_t hash) const;
    void grow();

    const Relation& first_;
    const Relation& second_;
    ColumnList firstKey_;
    ColumnList secondKey_;
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

// Rows numbered by equal value: each group is numbered in the order of its
// first row.
struct RowGroups {
    std::vector<std::size_t> groupOf;    // per row
    std::vector<std::size_t> firstRows;  // per group
};
// Adds rows 0 .. rows - 1 of one side to the set and numbers their groups.
// REQUIRES: the set holds no row yet.
RowGroups groupRows(RowSet& set, int side, std::size_t rows);
