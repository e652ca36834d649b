#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "storage/Relation.h"

// Whole-row hashing and equality: the one definition of "the same row" that
// union, difference, the "||" of conditions and the row matching of UPDATE and
// DELETE use. Two rows are equal when every cell is the same text.
std::uint64_t rowHash(const Relation& relation, std::size_t row);
// The hash of every row, computed column by column (the same values as rowHash).
std::vector<std::uint64_t> rowHashes(const Relation& relation);
inline bool rowsEqual(const Relation& a, std::size_t rowA, const Relation& b, std::size_t rowB) {
    const auto& left = a.getAttributes();
    const auto& right = b.getAttributes();
    if (left.size() != right.size()) return false;
    for (std::size_t j = 0; j < left.size(); ++j) {
        if (left[j].cell(rowA) != right[j].cell(rowB)) return false;
    }
    return true;
}

// A set of row values, holding references to rows of two relations with the same
// number of attributes (side 0 and side 1; they may be the same relation).
// Expected linear time: an open-addressing table keyed by row hash. The one
// hash table of rows: every operation above uses it.
class RowSet {
public:
    RowSet(const Relation& first, const Relation& second, std::size_t expectedRows = 0);

    // Empties the set, sized for the expected number of rows; keeps its memory.
    void reset(std::size_t expectedRows);
    // Adds the row unless an equal row is already in the set; true when added.
    // Grows the table when it fills up.
    bool insert(int side, std::size_t row);
    bool contains(int side, std::size_t row) const { return contains(side, row, rowHash(relation(side), row)); }
    // The same, with the row's hash already known (rowHash or rowHashes), for
    // the partition loops. REQUIRES: room, as reset gives for the expected
    // number of rows; this form never grows the table.
    bool insert(int side, std::size_t row, std::uint64_t hash);
    bool contains(int side, std::size_t row, std::uint64_t hash) const;

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint64_t ref = 0;  // 0: empty; otherwise (row * 2 + side) + 1
    };
    const Relation& relation(int side) const { return side == 0 ? firstRelation : secondRelation; }
    // Whether the slot, which is in use, holds a row equal to the given one.
    bool holds(int side, std::size_t row, std::uint64_t hash, const Slot& slot) const;
    void grow();

    const Relation& firstRelation;
    const Relation& secondRelation;
    std::vector<Slot> slotList;
    std::size_t tableSize = 0;  // slots in use by the table: a power of two, at most slotList.size()
    std::size_t usedSlots = 0;
};

// Inline, and forced so: the probe loops are the inner loops of union,
// difference and "||", and a call per probe costs them a few per cent.
[[gnu::always_inline]] inline bool RowSet::holds(int side, std::size_t row, std::uint64_t hash,
                                                 const Slot& slot) const {
    if (slot.hash != hash) return false;
    const std::uint64_t ref = slot.ref - 1;
    return rowsEqual(relation(side), row, relation(static_cast<int>(ref & 1)), static_cast<std::size_t>(ref >> 1));
}

inline bool RowSet::insert(int side, std::size_t row) {
    if ((usedSlots + 1) * 2 > tableSize) grow();
    if (!insert(side, row, rowHash(relation(side), row))) return false;
    ++usedSlots;
    return true;
}

[[gnu::always_inline]] inline bool RowSet::insert(int side, std::size_t row, std::uint64_t hash) {
    const std::size_t mask = tableSize - 1;
    std::size_t index = static_cast<std::size_t>(hash) & mask;
    while (slotList[index].ref != 0) {
        if (holds(side, row, hash, slotList[index])) return false;
        index = (index + 1) & mask;
    }
    slotList[index] = Slot{hash, (static_cast<std::uint64_t>(row) << 1 | static_cast<std::uint64_t>(side)) + 1};
    return true;
}

[[gnu::always_inline]] inline bool RowSet::contains(int side, std::size_t row, std::uint64_t hash) const {
    const std::size_t mask = tableSize - 1;
    for (std::size_t index = static_cast<std::size_t>(hash) & mask; slotList[index].ref != 0;
         index = (index + 1) & mask) {
        if (holds(side, row, hash, slotList[index])) return true;
    }
    return false;
}

// For whole relations (union and difference): the rows are split by hash into
// partitions small enough for their hash table to stay in cache, and each
// partition is matched on its own. Equal rows share a partition, and rows keep
// their order within it, so the flags are those of one pass over all rows.
// Both relations must have the same number of attributes. An interrupt stops
// them between partitions, with the flags unfinished.
//
// Flags the rows of `rows` whose value occurs in no row of `other`.
std::vector<bool> rowsAbsentFrom(const Relation& rows, const Relation& other);
// Flags the rows of `rows` whose value occurs neither in `existing` nor in an
// earlier flagged row of `rows`: the rows a union appends, in order.
std::vector<bool> newDistinctRows(const Relation& rows, const Relation& existing);

// Flags, for every row of the relation, whether it has the value of one of the
// listed rows: rows are matched by value. With `everyEqualRowListed` the caller
// knows that every row equal to a listed row is listed too, and the flags are
// the listed rows themselves, found without hashing.
std::vector<bool> rowsMatching(const Relation& relation, std::span<const std::size_t> rows, bool everyEqualRowListed);
