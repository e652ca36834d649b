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

}  // namespace

std::uint64_t rowHash(const Relation& relation, std::size_t row) {
    std::uint64_t hash = hashSeed;
    for (const Attribute& attribute : relation.columns())
        hash = combine(hash, attribute.cell(row));
    return finish(hash);
}

std::vector<std::uint64_t> rowHashes(const Relation& relation) {
    std::vector<std::uint64_t> hashes(relation.rowCount(), hashSeed);
    for (const Attribute& attribute : relation.columns()) {
        for (std::size_t row = 0; row < hashes.size(); ++row)
            hashes[row] = combine(hashes[row], attribute.cell(row));
    }
    for (std::uint64_t& hash : hashes)
        hash = finish(hash);
    return hashes;
}

bool rowsEqual(const Relation& a, std::size_t rowA, const Relation& b, std::size_t rowB) {
    const auto& left = a.columns();
    const auto& right = b.columns();
    if (left.size() != right.size()) return false;
    for (std::size_t j = 0; j < left.size(); ++j) {
        if (left[j].cell(rowA) != right[j].cell(rowB)) return false;
    }
    return true;
}

ColumnList allColumns(const Relation& relation) {
    ColumnList columns(relation.columns().size());
    for (std::size_t j = 0; j < columns.size(); ++j)
        columns[j] = j;
    return columns;
}

std::uint64_t rowHash(const Relation& relation, std::size_t row, const ColumnList& columns) {
    std::uint64_t hash = hashSeed;
    for (std::size_t column : columns)
        hash = combine(hash, relation.columns()[column].cell(row));
    return finish(hash);
}

bool rowsEqual(const Relation& a, std::size_t rowA, const ColumnList& columnsA, const Relation& b, std::size_t rowB,
               const ColumnList& columnsB) {
    if (columnsA.size() != columnsB.size()) return false;
    for (std::size_t j = 0; j < columnsA.size(); ++j) {
        if (a.columns()[columnsA[j]].cell(rowA) != b.columns()[columnsB[j]].cell(rowB)) return false;
    }
    return true;
}

RowSet::RowSet(const Relation& first, const Relation& second, std::size_t expectedRows)
    : RowSet(first, allColumns(first), second, allColumns(second), expectedRows) {}

RowSet::RowSet(const Relation& first, ColumnList firstKey, const Relation& second, ColumnList secondKey,
               std::size_t expectedRows)
    : first_(first),
      second_(second),
      firstKey_(std::move(firstKey)),
      secondKey_(std::move(secondKey)),
      slots_(std::bit_ceil(expectedRows * 2 + 16)) {}

RowSet::Member RowSet::memberOf(const Slot& slot) {
    const std::uint64_t ref = slot.ref - 1;
    return Member{static_cast<int>(ref & 1), static_cast<std::size_t>(ref >> 1)};
}

std::size_t RowSet::slotOf(int side, std::size_t row, std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t index = static_cast<std::size_t>(hash) & mask;
    while (true) {
        const Slot& slot = slots_[index];
        if (slot.ref == 0) return index;
        if (slot.hash == hash) {
            const Member member = memberOf(slot);
            if (rowsEqual(relation(side), row, key(side), relation(member.side), member.row, key(member.side))) {
                return index;
            }
        }
        index = (index + 1) & mask;
    }
}

std::pair<RowSet::Member, bool> RowSet::place(int side, std::size_t row) {
    if ((used_ + 1) * 2 > slots_.size()) grow();
    const std::uint64_t hash = hashOf(side, row);
    const std::size_t index = slotOf(side, row, hash);
    if (slots_[index].ref != 0) return {memberOf(slots_[index]), false};
    slots_[index] = Slot{hash, (static_cast<std::uint64_t>(row) << 1 | static_cast<std::uint64_t>(side)) + 1};
    ++used_;
    return {Member{side, row}, true};
}

bool RowSet::insert(int side, std::size_t row) { return place(side, row).second; }

RowSet::Member RowSet::insertOrFind(int side, std::size_t row) { return place(side, row).first; }

std::optional<RowSet::Member> RowSet::find(int side, std::size_t row) const {
    const Slot& slot = slots_[slotOf(side, row, hashOf(side, row))];
    if (slot.ref == 0) return std::nullopt;
    return memberOf(slot);
}

RowGroups groupRows(RowSet& set, int side, std::size_t rows) {
    RowGroups groups;
    groups.groupOf.resize(rows);
    for (std::size_t row = 0; row < rows; ++row) {
        const RowSet::Member member = set.insertOrFind(side, row);
        if (member.side == side && member.row == row) {
            groups.groupOf[row] = groups.firstRows.size();
            groups.firstRows.push_back(row);
        } else {
            groups.groupOf[row] = groups.groupOf[member.row];
        }
    }
    return groups;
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

// One partition's table: open addressing over (hash, side and row).
class PartitionTable {
public:
    PartitionTable(const Relation& probe, const Relation& build) : probe_(probe), build_(build) {}

    void reset(std::size_t expected) {
        size_ = std::bit_ceil(expected * 2 + 16);
        if (slots_.size() < size_) slots_.resize(size_);
        std::fill(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(size_), Slot{});
    }
    // Adds the row unless an equal row is there; true when it was added.
    bool insert(int side, std::size_t row, std::uint64_t hash) {
        const std::size_t mask = size_ - 1;
        std::size_t index = static_cast<std::size_t>(hash) & mask;
        while (slots_[index].ref != 0) {
            const Slot& slot = slots_[index];
            if (slot.hash == hash && equal(side, row, slot.ref - 1)) return false;
            index = (index + 1) & mask;
        }
        slots_[index] = Slot{hash, (static_cast<std::uint64_t>(row) << 1 | static_cast<std::uint64_t>(side)) + 1};
        return true;
    }
    bool contains(int side, std::size_t row, std::uint64_t hash) const {
        const std::size_t mask = size_ - 1;
        for (std::size_t index = static_cast<std::size_t>(hash) & mask; slots_[index].ref != 0;
             index = (index + 1) & mask) {
            const Slot& slot = slots_[index];
            if (slot.hash == hash && equal(side, row, slot.ref - 1)) return true;
        }
        return false;
    }

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint64_t ref = 0;  // 0: empty; otherwise (row * 2 + side) + 1
    };
    const Relation& side(int which) const { return which == 0 ? probe_ : build_; }
    bool equal(int sideA, std::size_t rowA, std::uint64_t ref) const {
        return rowsEqual(side(sideA), rowA, side(static_cast<int>(ref & 1)), static_cast<std::size_t>(ref >> 1));
    }

    const Relation& probe_;
    const Relation& build_;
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

// Flags each row of `rows` against `other`, partition by partition. With
// `distinct`, a flagged row joins the table, so later equal rows are not flagged.
std::vector<bool> matchRows(const Relation& rows, const Relation& other, bool distinct) {
    const int bits = partitionBits(rows.rowCount() + other.rowCount());
    const Partitioned probe(rows, bits);
    const Partitioned build(other, bits);
    std::vector<bool> flags(rows.rowCount(), false);
    PartitionTable table(rows, other);
    for (std::size_t p = 0; p + 1 < probe.starts.size(); ++p) {
        if (probe.count(p) == 0) continue;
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
