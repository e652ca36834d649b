#include "engine/RowSet.h"

#include <bit>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "common/Bytes.h"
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

namespace {

// The partition loops below compare keys many times over, and a key's cells
// lie in as many column segments, far from each other and from the other rows
// of the partition: a comparison waited on memory for each cell. So the keys
// are copied, partition by partition, into one buffer a row after the other:
// a record per row, each cell as its length (7 bits a byte, the high bit set on
// all but the last) and then its bytes. Two keys are equal exactly when their
// records are the same bytes, since the lengths keep ("ab", "c") apart from
// ("a", "bc"). A partition's records and its hash table then stay in cache
// while it is matched.

std::size_t lengthSize(std::size_t length) {
    std::size_t bytes = 1;
    for (; length >= 0x80; length >>= 7)
        ++bytes;
    return bytes;
}

char* putLength(char* at, std::size_t length) {
    for (; length >= 0x80; length >>= 7)
        *at++ = static_cast<char>(length | 0x80);
    *at++ = static_cast<char>(length);
    return at;
}

// Whether two records are the same bytes: inline word compares up to 32 bytes,
// the common case (sameText's up to 16).
[[gnu::always_inline]] inline bool sameRecord(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    if (n <= 16 || n > 32) return sameText(a, b);
    const char* const p = a.data();
    const char* const q = b.data();
    return ((wordAt(p) ^ wordAt(q)) | (wordAt(p + 8) ^ wordAt(q + 8)) | (wordAt(p + n - 16) ^ wordAt(q + n - 16)) |
            (wordAt(p + n - 8) ^ wordAt(q + n - 8))) == 0;
}

// About this many rows per partition keep its records and its table within a
// core's cache.
constexpr std::size_t partitionRows = 4096;

int partitionBits(std::size_t rows) {
    int bits = 0;
    while (bits < 16 && (rows >> bits) > partitionRows)
        ++bits;
    return bits;
}

// One relation's keys, hashed: for each row its hash and the length of its
// record's key, and how many rows and record bytes each partition gets. The
// tables use 32 bits of hash: the partition is the top bits, the slot the low
// ones. When an interrupt is requested it stops with every partition empty.
class HashedKeys {
public:
    template <typename Key>
    HashedKeys(const Relation& relation, const Key& key, int bits);

    std::size_t rows() const { return entries.size(); }
    std::size_t partitions() const { return rowCounts.size(); }
    std::size_t partitionOf(std::uint32_t hash) const {
        return shift == 32 ? std::size_t{0} : static_cast<std::size_t>(hash >> shift);
    }
    std::uint32_t hash(std::size_t row) const { return static_cast<std::uint32_t>(entries[row] >> 32); }
    std::uint32_t keyLength(std::size_t row) const { return static_cast<std::uint32_t>(entries[row]); }

    std::vector<const TextColumn*> columns;
    std::vector<std::size_t> rowCounts;    // per partition
    std::vector<std::size_t> recordBytes;  // per partition: the records' keys

private:
    std::vector<std::uint64_t> entries;  // per row: hash << 32 | key length
    int shift;
};

template <typename Key>
HashedKeys::HashedKeys(const Relation& relation, const Key& key, int bits)
    : rowCounts(std::size_t{1} << bits, 0),
      recordBytes(std::size_t{1} << bits, 0),
      entries(relation.rowCount()),
      shift(32 - bits) {
    // A record keeps its row and its key's length in 4 bytes each. A relation
    // of more rows, or a longer key, would not fit in memory beside its hashes.
    if (entries.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("too many rows to hash");
    const auto& attributes = relation.getAttributes();
    for (std::size_t j = 0; j < key.size(); ++j)
        columns.push_back(&attributes[key[j]].cellColumn());
    for (std::size_t row = 0; row < entries.size(); ++row) {
        if (atSafePointAndInterrupted(row)) {
            std::fill(rowCounts.begin(), rowCounts.end(), 0);
            std::fill(recordBytes.begin(), recordBytes.end(), 0);
            return;
        }
        std::uint64_t full = hashSeed;
        std::size_t bytes = 0;
        for (const TextColumn* column : columns) {
            const std::string_view cell = column->at(row);
            full = combine(full, cell);
            bytes += lengthSize(cell.size()) + cell.size();
        }
        if (bytes > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("row key exceeds 4 GiB");
        const auto hash = static_cast<std::uint32_t>(finish(full) >> 32);
        entries[row] = static_cast<std::uint64_t>(hash) << 32 | bytes;
        const std::size_t p = partitionOf(hash);
        ++rowCounts[p];
        recordBytes[p] += bytes;
    }
}

// The records of one relation's rows that fall in a range of partitions,
// partition by partition, each partition's in row order, in one buffer: each
// record is the row's hash, its index and the length of its key (4 bytes
// each), and the key. One buffer, so that filling it writes one place per
// partition and matching reads each partition in sequence.
class Records {
public:
    // Fills them with the rows of partitions [from, to), with their keys or
    // (`withKeys` false) without: the keys are then empty and compared in the
    // columns. When an interrupt is requested it stops with every partition
    // empty.
    void fill(const HashedKeys& keys, std::size_t from, std::size_t to, bool withKeys);

    // Partition from + q holds count(q) records, from offset begin(q) to end(q);
    // the record at offset `at` is followed by the one at next(at).
    std::size_t begin(std::size_t q) const { return starts[q]; }
    std::size_t end(std::size_t q) const { return starts[q + 1]; }
    std::size_t count(std::size_t q) const { return counts[q]; }
    std::size_t next(std::size_t at) const { return at + header + halfAt(bytes.get() + at + 8); }
    std::uint32_t hash(std::size_t at) const { return halfAt(bytes.get() + at); }
    std::size_t row(std::size_t at) const { return halfAt(bytes.get() + at + 4); }
    std::string_view key(std::size_t at) const {
        return std::string_view(bytes.get() + at + header, halfAt(bytes.get() + at + 8));
    }

    static constexpr std::size_t header = 12;

private:
    std::vector<std::size_t> starts;
    std::vector<std::size_t> counts;
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;
};

void Records::fill(const HashedKeys& keys, std::size_t from, std::size_t to, bool withKeys) {
    const std::size_t parts = to - from;
    counts.assign(keys.rowCounts.begin() + static_cast<std::ptrdiff_t>(from),
                  keys.rowCounts.begin() + static_cast<std::ptrdiff_t>(to));
    starts.assign(parts + 1, 0);
    for (std::size_t q = 0; q < parts; ++q)
        starts[q + 1] = starts[q] + counts[q] * header + (withKeys ? keys.recordBytes[from + q] : 0);
    if (capacity < starts[parts]) {
        bytes.reset();  // the old buffer goes before the new one is taken
        // Left uninitialised, as make_unique_for_overwrite would (which not
        // every standard library of the builds has): every byte is written.
        bytes.reset(new char[starts[parts]]);
        capacity = starts[parts];
    }
    // Raw pointers: the stores of bytes below could alias any vector's own
    // pointers, which the loop would then read again per row.
    std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
    std::size_t* const cursors = next.data();
    char* const buffer = bytes.get();
    const TextColumn* const* const columns = keys.columns.data();
    const std::size_t width = withKeys ? keys.columns.size() : 0;
    const bool everyPartition = parts == keys.partitions();
    for (std::size_t row = 0; row < keys.rows(); ++row) {
        if (atSafePointAndInterrupted(row)) {
            std::fill(starts.begin(), starts.end(), 0);
            std::fill(counts.begin(), counts.end(), 0);
            return;
        }
        const std::uint32_t hash = keys.hash(row);
        const std::size_t q = keys.partitionOf(hash) - from;  // wraps round below `from`
        if (!everyPartition && q >= parts) continue;
        char* const out = buffer + cursors[q];
        const std::uint32_t length = withKeys ? keys.keyLength(row) : 0;
        const auto index = static_cast<std::uint32_t>(row);
        std::memcpy(out, &hash, 4);
        std::memcpy(out + 4, &index, 4);
        std::memcpy(out + 8, &length, 4);
        char* at = out + header;
        for (std::size_t j = 0; j < width; ++j) {
            const std::string_view cell = columns[j]->at(row);
            at = putBytes(putLength(at, cell.size()), cell);
        }
        cursors[q] += header + length;
    }
}

// The hash table of one partition, over the records of two sides (0: the rows
// probed, 1: the rows it is built from). A slot keeps its hash, so that keys
// of another hash are told apart without reading them. Keys are compared in
// the records, or in the columns when the records were filled without them.
class PartitionTable {
public:
    PartitionTable(const Records& probed, const HashedKeys& probedKeys, const Records& built,
                   const HashedKeys& builtKeys, bool keysInRecords)
        : sides{&probed, &built}, columns{&probedKeys.columns, &builtKeys.columns}, keysInRecords(keysInRecords) {}

    // Empties the table, sized for the expected number of records.
    void reset(std::size_t expected) {
        const std::size_t size = std::bit_ceil(expected * 2 + 16);
        if (slots.size() < size) slots.resize(size);
        std::fill(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(size), Slot{});
        mask = size - 1;
    }
    void prefetch(std::uint32_t hash) const { __builtin_prefetch(&slots[hash & mask]); }

    // A record's reference: its side and offset.
    static std::uint64_t reference(int side, std::size_t at) {
        return static_cast<std::uint64_t>(at) << 1 | static_cast<std::uint64_t>(side);
    }
    std::size_t rowOf(std::uint64_t ref) const { return sides[ref & 1]->row(static_cast<std::size_t>(ref >> 1)); }

    struct Placed {
        std::uint64_t holder;  // the reference of the record that holds the key
        bool added;
    };
    // Adds the record at offset `at` unless an equal key is there. REQUIRES:
    // room, as reset gives for the expected number of records.
    [[gnu::always_inline]] Placed place(int side, std::size_t at) {
        const std::uint32_t hash = sides[side]->hash(at);
        const std::string_view key = sides[side]->key(at);
        std::size_t index = hash & mask;
        for (; slots[index].ref != 0; index = (index + 1) & mask) {
            if (holds(slots[index], side, at, hash, key)) return {slots[index].ref - 1, false};
        }
        slots[index] = Slot{reference(side, at) + 1, hash};
        return {reference(side, at), true};
    }
    // The row of an equal key in the table, or noRow.
    [[gnu::always_inline]] std::size_t find(int side, std::size_t at) const {
        const std::uint32_t hash = sides[side]->hash(at);
        const std::string_view key = sides[side]->key(at);
        for (std::size_t index = hash & mask; slots[index].ref != 0; index = (index + 1) & mask) {
            if (holds(slots[index], side, at, hash, key)) return rowOf(slots[index].ref - 1);
        }
        return noRow;
    }

private:
    struct Slot {
        std::uint64_t ref = 0;  // 0: empty; otherwise reference(side, at) + 1
        std::uint32_t hash = 0;
    };
    [[gnu::always_inline]] bool holds(const Slot& slot, int side, std::size_t at, std::uint32_t hash,
                                      std::string_view key) const {
        if (slot.hash != hash) return false;
        const std::uint64_t ref = slot.ref - 1;
        const auto other = static_cast<int>(ref & 1);
        const auto otherAt = static_cast<std::size_t>(ref >> 1);
        if (keysInRecords) return sameRecord(sides[other]->key(otherAt), key);
        return sameCells(side, sides[side]->row(at), other, sides[other]->row(otherAt));
    }
    bool sameCells(int side, std::size_t row, int other, std::size_t otherRow) const {
        const std::vector<const TextColumn*>& cells = *columns[side];
        const std::vector<const TextColumn*>& otherCells = *columns[other];
        for (std::size_t j = 0; j < cells.size(); ++j) {
            if (!sameText(cells[j]->at(row), otherCells[j]->at(otherRow))) return false;
        }
        return true;
    }

    const Records* sides[2];
    const std::vector<const TextColumn*>* columns[2];
    bool keysInRecords;
    std::vector<Slot> slots;
    std::size_t mask = 0;
};

// The records of a run of partitions (both sides together) are built at most
// this large at once, so the copy of the keys adds a bounded amount to the
// operands' memory: larger inputs are taken in several runs, each a pass over
// the hashes and that run's cells.
constexpr std::size_t defaultRunBytes = std::size_t{16} << 20;
std::size_t runBytes = defaultRunBytes;

// The partitions [from, end) of the next run: at least one.
std::size_t runEnd(const HashedKeys& probed, const HashedKeys& built, std::size_t from, bool withKeys) {
    const auto bytesOf = [&](std::size_t p) {
        return (probed.rowCounts[p] + built.rowCounts[p]) * Records::header +
               (withKeys ? probed.recordBytes[p] + built.recordBytes[p] : 0);
    };
    std::size_t bytes = bytesOf(from);
    std::size_t end = from + 1;
    while (end < probed.partitions() && bytes + bytesOf(end) <= runBytes)
        bytes += bytesOf(end++);
    return end;
}

// How many records ahead of the one being matched the loops ask for its slot.
constexpr std::size_t slotsAhead = 8;

// Calls visit(table, records, at) for each record of one partition in order,
// asking for the slots of later records ahead.
template <typename Visit>
void eachRecord(const PartitionTable& table, const Records& records, std::size_t q, Visit visit) {
    const std::size_t end = records.end(q);
    std::size_t ahead = records.begin(q);
    for (std::size_t k = 0; k < slotsAhead && ahead < end; ++k)
        ahead = records.next(ahead);
    for (std::size_t at = records.begin(q); at < end; at = records.next(at)) {
        if (ahead < end) {
            table.prefetch(records.hash(ahead));
            ahead = records.next(ahead);
        }
        visit(records, at);
    }
}

// How a partition loop compares keys: copied into the records, for loops that
// compare many (the keys of two relations, or rows of which many repeat), or
// in the columns, for loops that compare few and would copy every key for
// little (the rows of one relation, each its own first but for a few).
enum class KeyCopy { intoRecords, none };

// Calls build(table, records, at) for each record of `other` (side 1) and then
// probe(table, records, at) for each record of `rows` (side 0), partition by
// partition; the table holds the partition's records placed so far. With
// `growing`, the table has room for the probed records too. Without
// `everyPartition`, partitions without rows to probe are left out. Rows keep
// their order within a partition and equal keys share one, so the results are
// those of one pass over all rows. An interrupt stops them between
// partitions, with the results unfinished.
template <typename Key, typename Build, typename Probe>
void matchPartitions(const Relation& rows, const Key& rowsKey, const Relation& other, const Key& otherKey, bool growing,
                     bool everyPartition, KeyCopy copy, Build build, Probe probe) {
    const int bits = partitionBits(rows.rowCount() + other.rowCount());
    const HashedKeys probedKeys(rows, rowsKey, bits);
    const HashedKeys builtKeys(other, otherKey, bits);
    Records probed;
    Records built;
    const bool withKeys = copy == KeyCopy::intoRecords;
    PartitionTable table(probed, probedKeys, built, builtKeys, withKeys);
    for (std::size_t from = 0; from < probedKeys.partitions();) {
        if (interruption::requested()) return;  // a safe point: the caller drops the results
        const std::size_t to = runEnd(probedKeys, builtKeys, from, withKeys);
        probed.fill(probedKeys, from, to, withKeys);
        built.fill(builtKeys, from, to, withKeys);
        for (std::size_t q = 0; q < to - from; ++q) {
            if (probed.count(q) == 0 && !everyPartition) continue;
            if (interruption::requested()) return;
            table.reset(built.count(q) + (growing ? probed.count(q) : 0));
            eachRecord(table, built, q, [&](const Records& records, std::size_t at) { build(table, records, at); });
            eachRecord(table, probed, q, [&](const Records& records, std::size_t at) { probe(table, records, at); });
        }
        from = to;
    }
}

// A build step that only places the record.
constexpr auto placeBuilt = [](PartitionTable& table, const Records&, std::size_t at) { table.place(1, at); };

template <typename Key>
std::vector<bool> absentKeys(const Relation& rows, const Key& rowsKey, const Relation& other, const Key& otherKey) {
    std::vector<bool> flags(rows.rowCount(), false);
    matchPartitions(rows, rowsKey, other, otherKey, false, false, KeyCopy::intoRecords, placeBuilt,
                    [&](const PartitionTable& table, const Records& probed, std::size_t at) {
                        flags[probed.row(at)] = table.find(0, at) == noRow;
                    });
    return flags;
}

// For each row of `rows`, the first row of `other` with an equal key, or noRow;
// with `firstOfOther`, also for each row of `other` the first row of `other`
// with an equal key.
std::vector<std::size_t> matchesOf(const Relation& rows, const ColumnList& rowsKey, const Relation& other,
                                   const ColumnList& otherKey, std::vector<std::size_t>* firstOfOther) {
    std::vector<std::size_t> matches(rows.rowCount(), noRow);
    const auto probe = [&](const PartitionTable& table, const Records& probed, std::size_t at) {
        matches[probed.row(at)] = table.find(0, at);
    };
    if (!firstOfOther) {
        matchPartitions(rows, rowsKey, other, otherKey, false, false, KeyCopy::intoRecords, placeBuilt, probe);
        return matches;
    }
    // Each row its own first until matched: rows of an interrupted call still name rows.
    firstOfOther->resize(other.rowCount());
    std::iota(firstOfOther->begin(), firstOfOther->end(), std::size_t{0});
    matchPartitions(
        rows, rowsKey, other, otherKey, false, true, KeyCopy::intoRecords,
        [&](PartitionTable& table, const Records& built, std::size_t at) {
            (*firstOfOther)[built.row(at)] = table.rowOf(table.place(1, at).holder);
        },
        probe);
    return matches;
}

}  // namespace

void setKeyRunBytes(std::optional<std::size_t> bytes) { runBytes = bytes.value_or(defaultRunBytes); }

std::vector<bool> rowsAbsentFrom(const Relation& rows, const Relation& other) {
    return absentKeys(rows, WholeRow(rows), other, WholeRow(other));
}

std::vector<bool> newDistinctRows(const Relation& rows, const Relation& existing) {
    std::vector<bool> flags(rows.rowCount(), false);
    matchPartitions(rows, WholeRow(rows), existing, WholeRow(existing), true, false, KeyCopy::intoRecords, placeBuilt,
                    [&](PartitionTable& table, const Records& probed, std::size_t at) {
                        flags[probed.row(at)] = table.place(0, at).added;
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
    matches.firstOfRows = matchesOf(rows, rowsKey, other, otherKey, &matches.firstOfOther);
    return matches;
}

std::vector<std::size_t> firstMatches(const Relation& rows, const ColumnList& rowsKey, const Relation& other,
                                      const ColumnList& otherKey) {
    return matchesOf(rows, rowsKey, other, otherKey, nullptr);
}

std::vector<std::size_t> firstEqualRows(const Relation& relation, const ColumnList& key) {
    // Rows an interrupted call did not reach name row 0: an index in range,
    // and one group for callers that go on grouping before they drop it.
    std::vector<std::size_t> first(relation.rowCount(), 0);
    matchPartitions(relation, key, relation.withoutRows(), key, true, false, KeyCopy::none, placeBuilt,
                    [&](PartitionTable& table, const Records& probed, std::size_t at) {
                        first[probed.row(at)] = table.rowOf(table.place(0, at).holder);
                    });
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
