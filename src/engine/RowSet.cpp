#include "engine/RowSet.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <string_view>

#include "common/Interrupt.h"

namespace {

constexpr std::uint64_t hashSeed = 0x9e3779b97f4a7c15ULL;

std::uint64_t combine(std::uint64_t hash, std::string_view cell) {
    const std::uint64_t cellHash = std::hash<std::string_view>{}(cell);
    return hash ^ (cellHash + hashSeed + (hash << 6) + (hash >> 2));
}

// Final mix, so that the low and high bits the tables use depend on every cell.
std::uint64_t finish(std::uint64_t hash) {
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    return hash;
}

}  // namespace

std::uint64_t rowHash(const Relation& relation, std::size_t row) {
    std::uint64_t hash = hashSeed;
    for (const Attribute& attribute : relation.getAttributes())
        hash = combine(hash, attribute.cell(row));
    return finish(hash);
}

std::vector<std::uint64_t> rowHashes(const Relation& relation) {
    std::vector<std::uint64_t> hashes(relation.rowCount(), hashSeed);
    for (const Attribute& attribute : relation.getAttributes()) {
        for (std::size_t row = 0; row < hashes.size(); ++row)
            hashes[row] = combine(hashes[row], attribute.cell(row));
    }
    for (std::uint64_t& hash : hashes)
        hash = finish(hash);
    return hashes;
}

RowSet::RowSet(const Relation& first, const Relation& second, std::size_t expectedRows)
    : firstRelation(first), secondRelation(second) {
    reset(expectedRows);
}

void RowSet::reset(std::size_t expectedRows) {
    tableSize = std::bit_ceil(expectedRows * 2 + 16);
    if (slotList.size() < tableSize) slotList.resize(tableSize);
    std::fill(slotList.begin(), slotList.begin() + static_cast<std::ptrdiff_t>(tableSize), Slot{});
    usedSlots = 0;
}

void RowSet::grow() {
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

namespace {

// Rows of one relation grouped by partition (the top bits of their hash), each
// group in row order: a stable counting sort.
struct Partitioned {
    std::vector<std::uint64_t> hashes;
    std::vector<std::size_t> rows;    // row indexes, partition by partition
    std::vector<std::size_t> starts;  // partition p holds rows[starts[p] .. starts[p + 1])

    Partitioned(const Relation& relation, int bits) : hashes(rowHashes(relation)) {
        const std::size_t partitions = std::size_t{1} << bits;
        auto partitionOf = [&](std::uint64_t hash) {
            return bits == 0 ? std::size_t{0} : static_cast<std::size_t>(hash >> (64 - bits));
        };
        starts.assign(partitions + 1, 0);
        for (std::uint64_t hash : hashes)
            ++starts[partitionOf(hash) + 1];
        for (std::size_t p = 0; p < partitions; ++p)
            starts[p + 1] += starts[p];
        std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
        rows.resize(hashes.size());
        for (std::size_t row = 0; row < hashes.size(); ++row)
            rows[next[partitionOf(hashes[row])]++] = row;
    }
    std::size_t count(std::size_t p) const { return starts[p + 1] - starts[p]; }
};

// About this many rows per partition keep its table within a core's cache.
constexpr std::size_t partitionRows = 4096;

int partitionBits(std::size_t rows) {
    int bits = 0;
    while (bits < 16 && (rows >> bits) > partitionRows)
        ++bits;
    return bits;
}

// Flags each row of `rows` against `other`, partition by partition. With
// `distinct`, a flagged row joins the table, so later equal rows are not flagged.
std::vector<bool> matchRows(const Relation& rows, const Relation& other, bool distinct) {
    const int bits = partitionBits(rows.rowCount() + other.rowCount());
    const Partitioned probe(rows, bits);
    const Partitioned build(other, bits);
    std::vector<bool> flags(rows.rowCount(), false);
    RowSet table(rows, other);
    for (std::size_t p = 0; p + 1 < probe.starts.size(); ++p) {
        if (probe.count(p) == 0) continue;
        if (interruption::requested()) break;  // a safe point: the caller drops the flags
        table.reset(build.count(p) + (distinct ? probe.count(p) : 0));
        for (std::size_t i = build.starts[p]; i < build.starts[p + 1]; ++i) {
            table.insert(1, build.rows[i], build.hashes[build.rows[i]]);
        }
        for (std::size_t i = probe.starts[p]; i < probe.starts[p + 1]; ++i) {
            const std::size_t row = probe.rows[i];
            const std::uint64_t hash = probe.hashes[row];
            flags[row] = distinct ? table.insert(0, row, hash) : !table.contains(0, row, hash);
        }
    }
    return flags;
}

}  // namespace

std::vector<bool> rowsAbsentFrom(const Relation& rows, const Relation& other) { return matchRows(rows, other, false); }

std::vector<bool> newDistinctRows(const Relation& rows, const Relation& existing) {
    return matchRows(rows, existing, true);
}

std::vector<bool> rowsMatching(const Relation& relation, std::span<const std::size_t> rows, bool everyEqualRowListed) {
    std::vector<bool> flags(relation.rowCount(), false);
    if (everyEqualRowListed) {
        for (std::size_t row : rows)
            flags[row] = true;
        return flags;
    }
    RowSet chosen(relation, relation, rows.size());
    for (std::size_t row : rows)
        chosen.insert(0, row);
    for (std::size_t row = 0; row < flags.size(); ++row)
        flags[row] = chosen.contains(0, row);
    return flags;
}
