#include "engine/RowSet.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <string_view>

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

// The positions 0 .. count - 1: the key of a whole row, without a list.
class EveryColumn {
public:
    explicit EveryColumn(const Relation& relation) : count_(relation.columns().size()) {}
    std::size_t size() const { return count_; }
    std::size_t operator[](std::size_t i) const { return i; }

private:
    std::size_t count_;
};

template <typename Positions>
std::uint64_t hashRow(const Relation& relation, std::size_t row, const Positions& positions) {
    std::uint64_t hash = hashSeed;
    for (std::size_t j = 0; j < positions.size(); ++j)
        hash = combine(hash, relation.columns()[positions[j]].cell(row));
    return finish(hash);
}

template <typename Positions>
std::vector<std::uint64_t> hashRows(const Relation& relation, const Positions& positions) {
    std::vector<std::uint64_t> hashes(relation.rowCount(), hashSeed);
    for (std::size_t j = 0; j < positions.size(); ++j) {
        const Attribute& attribute = relation.columns()[positions[j]];
        for (std::size_t row = 0; row < hashes.size(); ++row)
            hashes[row] = combine(hashes[row], attribute.cell(row));
    }
    for (std::uint64_t& hash : hashes)
        hash = finish(hash);
    return hashes;
}

template <typename PositionsA, typename PositionsB>
bool equalRows(const Relation& a, std::size_t rowA, const PositionsA& positionsA, const Relation& b, std::size_t rowB,
               const PositionsB& positionsB) {
    if (positionsA.size() != positionsB.size()) return false;
    for (std::size_t j = 0; j < positionsA.size(); ++j) {
        if (a.columns()[positionsA[j]].cell(rowA) != b.columns()[positionsB[j]].cell(rowB)) return false;
    }
    return true;
}

}  // namespace

std::uint64_t rowHash(const Relation& relation, std::size_t row) {
    return hashRow(relation, row, EveryColumn(relation));
}

std::vector<std::uint64_t> rowHashes(const Relation& relation) { return hashRows(relation, EveryColumn(relation)); }

bool rowsEqual(const Relation& a, std::size_t rowA, const Relation& b, std::size_t rowB) {
    return equalRows(a, rowA, EveryColumn(a), b, rowB, EveryColumn(b));
}

ColumnList allColumns(const Relation& relation) {
    ColumnList positions(relation.columns().size());
    for (std::size_t j = 0; j < positions.size(); ++j)
        positions[j] = j;
    return positions;
}

std::uint64_t rowHash(const Relation& relation, std::size_t row, const ColumnList& key) {
    return hashRow(relation, row, key);
}

bool rowsEqual(const Relation& a, std::size_t rowA, const ColumnList& keyA, const Relation& b, std::size_t rowB,
               const ColumnList& keyB) {
    return equalRows(a, rowA, keyA, b, rowB, keyB);
}

RowSet::RowSet(const Relation& first, const Relation& second, std::size_t expectedRows)
    : first_(first), second_(second), slots_(std::bit_ceil(expectedRows * 2 + 16)) {}

std::size_t RowSet::find(int side, std::size_t row, std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t index = static_cast<std::size_t>(hash) & mask;
    while (true) {
        const Slot& slot = slots_[index];
        if (slot.ref == 0) return index;
        if (slot.hash == hash) {
            const std::uint64_t ref = slot.ref - 1;
            const int otherSide = static_cast<int>(ref & 1);
            if (rowsEqual(relation(side), row, relation(otherSide), static_cast<std::size_t>(ref >> 1))) return index;
        }
        index = (index + 1) & mask;
    }
}

bool RowSet::insert(int side, std::size_t row) {
    if ((used_ + 1) * 2 > slots_.size()) grow();
    const std::uint64_t hash = rowHash(relation(side), row);
    const std::size_t index = find(side, row, hash);
    if (slots_[index].ref != 0) return false;
    slots_[index] = Slot{hash, (static_cast<std::uint64_t>(row) << 1 | static_cast<std::uint64_t>(side)) + 1};
    ++used_;
    return true;
}

bool RowSet::contains(int side, std::size_t row) const {
    return slots_[find(side, row, rowHash(relation(side), row))].ref != 0;
}

void RowSet::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.size() * 2, Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.ref == 0) continue;
        std::size_t index = static_cast<std::size_t>(slot.hash) & mask;
        while (slots_[index].ref != 0)
            index = (index + 1) & mask;
        slots_[index] = slot;
    }
}

namespace {

// Rows of one relation grouped by partition (the top bits of their hash), each
// group in row order: a stable counting sort.
struct Partitioned {
    std::vector<std::uint64_t> hashes;
    std::vector<std::size_t> rows;    // row indexes, partition by partition
    std::vector<std::size_t> starts;  // partition p holds rows[starts[p] .. starts[p + 1])

    Partitioned(const Relation& relation, const ColumnList& key, int bits) : hashes(hashRows(relation, key)) {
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

// One partition's table: open addressing over (hash, side and row).
class PartitionTable {
public:
    PartitionTable(const Relation& probe, const ColumnList& probeKey, const Relation& build, const ColumnList& buildKey)
        : probe_(probe), build_(build), probeKey_(probeKey), buildKey_(buildKey) {}

    void reset(std::size_t expected) {
        size_ = std::bit_ceil(expected * 2 + 16);
        if (slots_.size() < size_) slots_.resize(size_);
        std::fill(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(size_), Slot{});
    }
    // Adds the row unless an equal row is there; true when it was added.
    bool insert(int side, std::size_t row, std::uint64_t hash) {
        return place(side, row, hash) == reference(side, row);
    }
    // The row of an equal value already in the table (of either side), or this
    // row, which is then added.
    std::size_t insertOrFind(int side, std::size_t row, std::uint64_t hash) {
        return static_cast<std::size_t>(place(side, row, hash) >> 1);
    }
    bool contains(int side, std::size_t row, std::uint64_t hash) const { return find(side, row, hash) != noRow; }
    // The row of an equal value in the table (of either side), or noRow.
    std::size_t find(int side, std::size_t row, std::uint64_t hash) const {
        const std::size_t mask = size_ - 1;
        for (std::size_t index = static_cast<std::size_t>(hash) & mask; slots_[index].ref != 0;
             index = (index + 1) & mask) {
            const Slot& slot = slots_[index];
            if (slot.hash == hash && equal(side, row, slot.ref - 1))
                return static_cast<std::size_t>((slot.ref - 1) >> 1);
        }
        return noRow;
    }

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint64_t ref = 0;  // 0: empty; otherwise reference(side, row) + 1
    };
    static std::uint64_t reference(int side, std::size_t row) {
        return static_cast<std::uint64_t>(row) << 1 | static_cast<std::uint64_t>(side);
    }
    // Adds the row unless an equal row is there; the reference of the row that
    // holds the value then.
    std::uint64_t place(int side, std::size_t row, std::uint64_t hash) {
        const std::size_t mask = size_ - 1;
        std::size_t index = static_cast<std::size_t>(hash) & mask;
        while (slots_[index].ref != 0) {
            const Slot& slot = slots_[index];
            if (slot.hash == hash && equal(side, row, slot.ref - 1)) return slot.ref - 1;
            index = (index + 1) & mask;
        }
        slots_[index] = Slot{hash, reference(side, row) + 1};
        return reference(side, row);
    }
    const Relation& side(int which) const { return which == 0 ? probe_ : build_; }
    const ColumnList& key(int which) const { return which == 0 ? probeKey_ : buildKey_; }
    bool equal(int sideA, std::size_t rowA, std::uint64_t ref) const {
        const int sideB = static_cast<int>(ref & 1);
        return equalRows(side(sideA), rowA, key(sideA), side(sideB), static_cast<std::size_t>(ref >> 1), key(sideB));
    }

    const Relation& probe_;
    const Relation& build_;
    const ColumnList& probeKey_;
    const ColumnList& buildKey_;
    std::vector<Slot> slots_;
    std::size_t size_ = 0;
};

// About this many rows per partition keep its table within a core's cache.
constexpr std::size_t partitionRows = 4096;

int partitionBits(std::size_t rows) {
    int bits = 0;
    while (bits < 16 && (rows >> bits) > partitionRows)
        ++bits;
    return bits;
}

// Calls visit(table, row, hash) for each row of `rows`, partition by partition,
// once the table holds the partition's rows of `other` (each value once, by its
// first row). With `growing`, the table has room for the visited rows too.
template <typename Visit>
void probePartitions(const Relation& rows, const ColumnList& rowsKey, const Relation& other, const ColumnList& otherKey,
                     bool growing, Visit visit) {
    const int bits = partitionBits(rows.rowCount() + other.rowCount());
    const Partitioned probe(rows, rowsKey, bits);
    const Partitioned build(other, otherKey, bits);
    PartitionTable table(rows, rowsKey, other, otherKey);
    for (std::size_t p = 0; p + 1 < probe.starts.size(); ++p) {
        if (probe.count(p) == 0) continue;
        table.reset(build.count(p) + (growing ? probe.count(p) : 0));
        for (std::size_t i = build.starts[p]; i < build.starts[p + 1]; ++i) {
            table.insert(1, build.rows[i], build.hashes[build.rows[i]]);
        }
        for (std::size_t i = probe.starts[p]; i < probe.starts[p + 1]; ++i) {
            const std::size_t row = probe.rows[i];
            visit(table, row, probe.hashes[row]);
        }
    }
}

// Flags the rows of `rows` whose key occurs in no row of `other`.
std::vector<bool> absentKeys(const Relation& rows, const ColumnList& rowsKey, const Relation& other,
                             const ColumnList& otherKey) {
    std::vector<bool> flags(rows.rowCount(), false);
    probePartitions(rows, rowsKey, other, otherKey, false,
                    [&](PartitionTable& table, std::size_t row, std::uint64_t hash) {
                        flags[row] = !table.contains(0, row, hash);
                    });
    return flags;
}

}  // namespace

std::vector<bool> rowsAbsentFrom(const Relation& rows, const Relation& other) {
    return absentKeys(rows, allColumns(rows), other, allColumns(other));
}

std::vector<bool> newDistinctRows(const Relation& rows, const Relation& existing) {
    const ColumnList rowsKey = allColumns(rows);
    const ColumnList existingKey = allColumns(existing);
    std::vector<bool> flags(rows.rowCount(), false);
    probePartitions(
        rows, rowsKey, existing, existingKey, true,
        [&](PartitionTable& table, std::size_t row, std::uint64_t hash) { flags[row] = table.insert(0, row, hash); });
    return flags;
}

std::vector<bool> keysAbsentFrom(const Relation& rows, const ColumnList& rowsKey, const Relation& other,
                                 const ColumnList& otherKey) {
    return absentKeys(rows, rowsKey, other, otherKey);
}

std::vector<std::size_t> firstMatches(const Relation& rows, const ColumnList& rowsKey, const Relation& other,
                                      const ColumnList& otherKey) {
    std::vector<std::size_t> matches(rows.rowCount(), noRow);
    probePartitions(
        rows, rowsKey, other, otherKey, false,
        [&](PartitionTable& table, std::size_t row, std::uint64_t hash) { matches[row] = table.find(0, row, hash); });
    return matches;
}

std::vector<std::size_t> firstEqualRows(const Relation& relation, const ColumnList& key) {
    const Partitioned rows(relation, key, partitionBits(relation.rowCount()));
    PartitionTable table(relation, key, relation, key);
    std::vector<std::size_t> first(relation.rowCount());
    for (std::size_t p = 0; p + 1 < rows.starts.size(); ++p) {
        table.reset(rows.count(p));
        for (std::size_t i = rows.starts[p]; i < rows.starts[p + 1]; ++i) {
            const std::size_t row = rows.rows[i];
            first[row] = table.insertOrFind(0, row, rows.hashes[row]);
        }
    }
    return first;
}

RowGroups groupRows(const Relation& relation, const ColumnList& key) {
    const std::vector<std::size_t> first = firstEqualRows(relation, key);
    RowGroups groups;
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
