#include "engine/RowSet.h"

#include <bit>
#include <functional>
#include <numeric>
#include <optional>
#include <string_view>

#include "common/Interrupt.h"

namespace {

constexpr std::uint64_t hashSeed = 0x9e3779b97f4a7c15ULL;

// The hash of one cell. Cells of up to 16 bytes, the common case, are hashed
// inline from two loads that overlap (as sameText compares them), each
// multiplied by an odd constant; longer ones by the library's hash.
[[gnu::always_inline]] inline std::uint64_t cellHash(std::string_view cell) {
    const std::size_t n = cell.size();
    const char* const p = cell.data();
    if (n > 16) return std::hash<std::string_view>{}(cell);
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    if (n >= 8) {
        low = wordAt(p);
        high = wordAt(p + n - 8);
    } else if (n >= 4) {
        low = halfAt(p);
        high = halfAt(p + n - 4);
    } else if (n > 0) {
        low = static_cast<unsigned char>(p[0]) | static_cast<std::uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8 |
              static_cast<std::uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16;
    }
    return (low * 0xc2b2ae3d27d4eb4fULL) ^ std::rotl(high * 0x165667b19e3779f9ULL, 31) ^ n;
}

[[gnu::always_inline]] inline std::uint64_t combine(std::uint64_t hash, std::string_view cell) {
    return hash ^ (cellHash(cell) + hashSeed + (hash << 6) + (hash >> 2));
}

// Final mix, so that the low and high bits the tables use depend on every cell.
std::uint64_t finish(std::uint64_t hash) {
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    return hash;
}

template <typename Key>
std::uint64_t hashKey(const Relation& relation, std::size_t row, const Key& key) {
    std::uint64_t hash = hashSeed;
    const auto& attributes = relation.getAttributes();
    for (std::size_t j = 0; j < key.size(); ++j)
        hash = combine(hash, attributes[key[j]].cell(row));
    return finish(hash);
}

// The passes over all rows look at the interrupt request once per this many.
constexpr std::size_t safePointRows = 1 << 16;

bool atSafePointAndInterrupted(std::size_t row) { return interruption::requestedAt(row, safePointRows); }

// Stops early, with hashes unfinished, when an interrupt is requested.
template <typename Key>
std::vector<std::uint64_t> hashKeys(const Relation& relation, const Key& key) {
    std::vector<std::uint64_t> hashes(relation.rowCount(), hashSeed);
    const auto& attributes = relation.getAttributes();
    for (std::size_t j = 0; j < key.size(); ++j) {
        const Attribute& attribute = attributes[key[j]];
        for (std::size_t row = 0; row < hashes.size(); ++row) {
            if (atSafePointAndInterrupted(row)) return hashes;
            hashes[row] = combine(hashes[row], attribute.cell(row));
        }
    }
    for (std::uint64_t& hash : hashes)
        hash = finish(hash);
    return hashes;
}

}  // namespace

ColumnList allColumns(const Relation& relation) {
    ColumnList positions(relation.getAttributes().size());
    for (std::size_t j = 0; j < positions.size(); ++j)
        positions[j] = j;
    return positions;
}

std::uint64_t rowHash(const Relation& relation, std::size_t row) { return hashKey(relation, row, WholeRow(relation)); }

std::uint64_t rowHash(const Relation& relation, std::size_t row, const ColumnList& key) {
    return hashKey(relation, row, key);
}

std::vector<std::uint64_t> rowHashes(const Relation& relation) { return hashKeys(relation, WholeRow(relation)); }

std::vector<std::uint64_t> rowHashes(const Relation& relation, const ColumnList& key) {
    return hashKeys(relation, key);
}

namespace {

// Rows of one relation grouped by partition (the top bits of their hash), each
// group in row order: a stable counting sort. The hashes are kept in the same
// order as the rows, so the partition loops read both in sequence. When an
// interrupt is requested it stops with every partition empty.
struct Partitioned {
    std::vector<std::size_t> rows;      // row indexes, partition by partition
    std::vector<std::uint64_t> hashes;  // hashes[i] is the hash of row rows[i]
    std::vector<std::size_t> starts;    // partition p holds rows[starts[p] .. starts[p + 1])

    template <typename Key>
    Partitioned(const Relation& relation, const Key& key, int bits) {
        const std::vector<std::uint64_t> rowHashes = hashKeys(relation, key);
        const std::size_t partitions = std::size_t{1} << bits;
        auto partitionOf = [&](std::uint64_t hash) {
            return bits == 0 ? std::size_t{0} : static_cast<std::size_t>(hash >> (64 - bits));
        };
        starts.assign(partitions + 1, 0);
        if (interruption::requested()) return;
        for (std::uint64_t hash : rowHashes)
            ++starts[partitionOf(hash) + 1];
        for (std::size_t p = 0; p < partitions; ++p)
            starts[p + 1] += starts[p];
        std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
        rows.resize(rowHashes.size());
        hashes.resize(rowHashes.size());
        for (std::size_t row = 0; row < rowHashes.size(); ++row) {
            if (atSafePointAndInterrupted(row)) {
                std::fill(starts.begin(), starts.end(), 0);
                return;
            }
            const std::size_t at = next[partitionOf(rowHashes[row])]++;
            rows[at] = row;
            hashes[at] = rowHashes[row];
        }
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

// How far ahead of the row being matched the partition loops ask for the
// memory of later rows: the slot first, then the cells, once the slot is in.
constexpr std::size_t slotsAhead = 16;
constexpr std::size_t cellsAhead = 8;

template <typename Key>
void prefetchAhead(const KeyedRowSet<Key>& table, int side, const Partitioned& rows, std::size_t i, std::size_t end) {
    if (i + slotsAhead < end) table.prefetchSlot(rows.hashes[i + slotsAhead]);
    if (i + cellsAhead < end) {
        table.prefetchCells(side, rows.rows[i + cellsAhead], rows.hashes[i + cellsAhead]);
    }
}

// Calls visit(table, row, hash) for each row of `rows` (side 0), partition by
// partition, once the table holds the partition's rows of `other` (side 1;
// each value once, by its first row). With `growing`, the table has room for
// the visited rows too. With `firstOfOther`, it gets for each row of `other`
// the first row of `other` with an equal key.
template <typename Key, typename Visit>
void probePartitions(const Relation& rows, const Key& rowsKey, const Relation& other, const Key& otherKey, bool growing,
                     Visit visit, std::vector<std::size_t>* firstOfOther = nullptr) {
    const int bits = partitionBits(rows.rowCount() + other.rowCount());
    const Partitioned probe(rows, rowsKey, bits);
    const Partitioned build(other, otherKey, bits);
    KeyedRowSet<Key> table(rows, rowsKey, other, otherKey);
    if (firstOfOther) {
        // Each row its own first until matched: rows of an interrupted call still name rows.
        firstOfOther->resize(other.rowCount());
        std::iota(firstOfOther->begin(), firstOfOther->end(), std::size_t{0});
    }
    for (std::size_t p = 0; p + 1 < probe.starts.size(); ++p) {
        if (probe.count(p) == 0 && !firstOfOther) continue;
        if (interruption::requested()) break;  // a safe point: the caller drops the results
        table.reset(build.count(p) + (growing ? probe.count(p) : 0));
        for (std::size_t i = build.starts[p]; i < build.starts[p + 1]; ++i) {
            prefetchAhead(table, 1, build, i, build.starts[p + 1]);
            const std::size_t row = build.rows[i];
            const std::size_t first = table.insertOrFind(1, row, build.hashes[i]);
            if (firstOfOther) (*firstOfOther)[row] = first;
        }
        for (std::size_t i = probe.starts[p]; i < probe.starts[p + 1]; ++i) {
            prefetchAhead(table, 0, probe, i, probe.starts[p + 1]);
            const std::size_t row = probe.rows[i];
            visit(table, row, probe.hashes[i]);
        }
    }
}

template <typename Key>
std::vector<bool> absentKeys(const Relation& rows, const Key& rowsKey, const Relation& other, const Key& otherKey) {
    std::vector<bool> flags(rows.rowCount(), false);
    probePartitions(rows, rowsKey, other, otherKey, false,
                    [&](KeyedRowSet<Key>& table, std::size_t row, std::uint64_t hash) {
                        flags[row] = !table.contains(0, row, hash);
                    });
    return flags;
}

}  // namespace

std::vector<bool> rowsAbsentFrom(const Relation& rows, const Relation& other) {
    return absentKeys(rows, WholeRow(rows), other, WholeRow(other));
}

std::vector<bool> newDistinctRows(const Relation& rows, const Relation& existing) {
    std::vector<bool> flags(rows.rowCount(), false);
    probePartitions(rows, WholeRow(rows), existing, WholeRow(existing), true,
                    [&](KeyedRowSet<WholeRow>& table, std::size_t row, std::uint64_t hash) {
                        flags[row] = table.insert(0, row, hash);
                    });
    return flags;
}

std::vector<bool> keysAbsentFrom(const Relation& rows, const ColumnList& rowsKey, const Relation& other,
                                 const ColumnList& otherKey) {
    return absentKeys(rows, rowsKey, other, otherKey);
}

KeyMatches keyMatches(const Relation& rows, const ColumnList& rowsKey, const Relation& other,
                      const ColumnList& otherKey) {
    KeyMatches matches;
    matches.firstOfRows.assign(rows.rowCount(), noRow);
    probePartitions(
        rows, rowsKey, other, otherKey, false,
        [&](KeyedRowSet<ColumnList>& table, std::size_t row, std::uint64_t hash) {
            matches.firstOfRows[row] = table.find(0, row, hash);
        },
        &matches.firstOfOther);
    return matches;
}

std::vector<std::size_t> firstMatches(const Relation& rows, const ColumnList& rowsKey, const Relation& other,
                                      const ColumnList& otherKey) {
    std::vector<std::size_t> matches(rows.rowCount(), noRow);
    probePartitions(rows, rowsKey, other, otherKey, false,
                    [&](KeyedRowSet<ColumnList>& table, std::size_t row, std::uint64_t hash) {
                        matches[row] = table.find(0, row, hash);
                    });
    return matches;
}

std::vector<std::size_t> firstEqualRows(const Relation& relation, const ColumnList& key) {
    const Partitioned rows(relation, key, partitionBits(relation.rowCount()));
    KeyedRowSet<ColumnList> table(relation, key, relation, key);
    std::vector<std::size_t> first(relation.rowCount());
    for (std::size_t p = 0; p + 1 < rows.starts.size(); ++p) {
        if (interruption::requested()) break;  // a safe point: the caller drops the results
        table.reset(rows.count(p));
        for (std::size_t i = rows.starts[p]; i < rows.starts[p + 1]; ++i) {
            prefetchAhead(table, 0, rows, i, rows.starts[p + 1]);
            const std::size_t row = rows.rows[i];
            first[row] = table.insertOrFind(0, row, rows.hashes[i]);
        }
    }
    return first;
}

namespace {

// Up to this many groups, one pass in row order finds them: the table and the
// groups' first rows stay in cache, and the rows are read in their order
// instead of partition by partition.
constexpr std::size_t fewGroups = 4 * partitionRows;

// The groups of one pass in row order, or nothing once there are more than
// fewGroups of them (or an interrupt is requested). Its own small table: each
// group keeps views of its key's cells beside it, so a row is compared with
// its group without finding the group's first row in the columns again.
std::optional<RowGroups> fewGroupsInOrder(const Relation& relation, const ColumnList& key) {
    const std::size_t rows = relation.rowCount();
    std::vector<const TextColumn*> columns;
    for (std::size_t position : key)
        columns.push_back(&relation.getAttributes()[position].cellColumn());
    const std::size_t width = columns.size();
    struct Slot {
        std::uint64_t hash = 0;
        std::size_t group = noRow;
    };
    std::vector<Slot> slots(std::bit_ceil(std::min(rows, fewGroups) * 2 + 16));
    const std::size_t mask = slots.size() - 1;
    std::vector<std::string_view> groupCells;  // group g's key cells at [g * width, (g + 1) * width)
    std::vector<std::string_view> cells(width);
    const auto sameKey = [&](std::size_t group) {
        for (std::size_t j = 0; j < width; ++j) {
            if (!sameText(cells[j], groupCells[group * width + j])) return false;
        }
        return true;
    };
    RowGroups groups;
    groups.groupOf.resize(rows);
    for (std::size_t row = 0; row < rows; ++row) {
        if (row % partitionRows == 0 && interruption::requested()) return std::nullopt;
        std::uint64_t hash = hashSeed;
        for (std::size_t j = 0; j < width; ++j) {
            cells[j] = columns[j]->at(row);
            hash = combine(hash, cells[j]);
        }
        hash = finish(hash);
        std::size_t index = static_cast<std::size_t>(hash) & mask;
        while (slots[index].group != noRow && !(slots[index].hash == hash && sameKey(slots[index].group)))
            index = (index + 1) & mask;
        if (slots[index].group == noRow) {
            if (groups.firstRows.size() == fewGroups) return std::nullopt;
            slots[index] = {hash, groups.firstRows.size()};
            groups.firstRows.push_back(row);
            groupCells.insert(groupCells.end(), cells.begin(), cells.end());
        }
        groups.groupOf[row] = slots[index].group;
    }
    return groups;
}

}  // namespace

RowGroups groupRows(const Relation& relation, const ColumnList& key) {
    if (auto few = fewGroupsInOrder(relation, key)) return std::move(*few);
    RowGroups groups;
    if (interruption::requested()) {
        // Every row in the group of the first: indexes that stay in range for
        // the caller, which drops what it builds.
        groups.groupOf.assign(relation.rowCount(), 0);
        if (relation.rowCount() > 0) groups.firstRows.push_back(0);
        return groups;
    }
    const std::vector<std::size_t> first = firstEqualRows(relation, key);
    groups.groupOf.resize(first.size());
    for (std::size_t row = 0; row < first.size(); ++row) {
        if (first[row] == row) {
            groups.groupOf[row] = groups.firstRows.size();
            groups.firstRows.push_back(row);
        } else {
            groups.groupOf[row] = groups.groupOf[first[row]];
        }
    }
    return groups;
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
