#include "engine/Grouping.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "common/FixedDecimal.h"
#include "common/IntegerText.h"
#include "common/Interrupt.h"
#include "engine/RowSet.h"

namespace {

Relation renamedTemp(Relation relation) {
    relation.setTableName(temporaryName);
    return relation;
}

// Three-way comparison of text, byte by byte.
int compareText(std::string_view a, std::string_view b) {
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The integers the cells of a column read as, or nothing per cell; and whether
// every cell is the canonical text of its integer, so that the column can be
// written again from the integers.
struct ColumnIntegers {
    std::vector<std::optional<std::int32_t>> values;
    bool canonical = true;
};

ColumnIntegers integersOf(const Attribute& attribute) {
    ColumnIntegers integers;
    integers.values.resize(attribute.rowCount());
    for (std::size_t row = 0; row < integers.values.size(); ++row) {
        const std::string_view cell = attribute.cell(row);
        if (const auto value = canonicalInt32(cell)) {
            integers.values[row] = *value;  // in place: no optional built on the stack
        } else {
            integers.canonical = false;
            integers.values[row] = readInt32(cell);
        }
    }
    return integers;
}

// One sort key, ready to compare rows.
struct KeyOrder {
    const Attribute* attribute;
    bool integer;
    bool descending;
    std::vector<std::optional<std::int32_t>> values;  // for an INTEGER attribute
    bool canonical = false;                           // every cell is its integer's text

    // Three-way: integers first in numeric order, then the rest as text.
    int compare(std::size_t a, std::size_t b) const {
        int c = 0;
        if (integer && (values[a] || values[b])) {
            if (!values[a]) {
                c = 1;
            } else if (!values[b]) {
                c = -1;
            } else {
                c = *values[a] < *values[b] ? -1 : (*values[a] > *values[b] ? 1 : 0);
            }
        } else {
            c = compareText(attribute->cell(a), attribute->cell(b));
        }
        return descending ? -c : c;
    }
};

// The passes of sorting and grouping look at the interrupt request once per
// this many rows (or merge steps).
constexpr std::size_t safePointRows = 1 << 12;

bool atSafePointAndInterrupted(std::size_t done) { return interruption::requestedAt(done, safePointRows); }

// Orders the items by the `keyBits` low bits of their keys (keyOf), stably
// (items of equal keys keep their order): a least-significant-digit radix
// sort, up to 11 bits a pass, that leaves out the passes over digits that
// every key shares. False, the order unfinished, when interrupted.
template <typename Item, typename KeyOf>
bool radixSort(std::vector<Item>& items, int keyBits, KeyOf keyOf) {
    constexpr int mostDigitBits = 11;
    const int passes = (keyBits + mostDigitBits - 1) / mostDigitBits;
    if (passes == 0 || items.empty()) return true;
    const int digitBits = (keyBits + passes - 1) / passes;
    const std::size_t buckets = std::size_t{1} << digitBits;
    const auto digit = [&](std::uint64_t key, int pass) {
        return static_cast<std::size_t>(key >> (pass * digitBits)) & (buckets - 1);
    };
    std::vector<std::size_t> counts(static_cast<std::size_t>(passes) * buckets, 0);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (atSafePointAndInterrupted(i)) return false;
        const std::uint64_t key = keyOf(items[i]);
        for (int pass = 0; pass < passes; ++pass)
            ++counts[static_cast<std::size_t>(pass) * buckets + digit(key, pass)];
    }
    std::vector<Item> sorted(items.size());
    for (int pass = 0; pass < passes; ++pass) {
        std::size_t* const count = &counts[static_cast<std::size_t>(pass) * buckets];
        if (count[digit(keyOf(items.front()), pass)] == items.size()) continue;  // one digit for all
        std::size_t start = 0;
        for (std::size_t b = 0; b < buckets; ++b)
            start += std::exchange(count[b], start);
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (atSafePointAndInterrupted(i)) return false;
            sorted[count[digit(keyOf(items[i]), pass)]++] = items[i];
        }
        items.swap(sorted);
    }
    return true;
}

// A stable sort of the rows by `less` that stops at safe points: runs of a
// few thousand rows sorted on their own, then merged pairwise, step by step.
// False, the order unfinished, when interrupted.
template <typename Less>
bool stableSort(std::vector<std::size_t>& order, Less less) {
    const std::size_t n = order.size();
    for (std::size_t start = 0; start < n; start += safePointRows) {
        if (interruption::requested()) return false;
        std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(start),
                         order.begin() + static_cast<std::ptrdiff_t>(std::min(n, start + safePointRows)), less);
    }
    std::vector<std::size_t> merged(n);
    for (std::size_t width = safePointRows; width < n; width *= 2) {
        for (std::size_t low = 0; low < n; low += 2 * width) {
            const std::size_t middle = std::min(low + width, n);
            const std::size_t high = std::min(low + 2 * width, n);
            std::size_t i = low;
            std::size_t j = middle;
            std::size_t out = low;
            while (i < middle && j < high) {
                if (atSafePointAndInterrupted(out)) return false;
                // Equal rows: the earlier run's first, so the sort stays stable.
                merged[out++] = less(order[j], order[i]) ? order[j++] : order[i++];
            }
            std::copy(order.begin() + static_cast<std::ptrdiff_t>(i),
                      order.begin() + static_cast<std::ptrdiff_t>(middle),
                      merged.begin() + static_cast<std::ptrdiff_t>(out));
            out += middle - i;
            std::copy(order.begin() + static_cast<std::ptrdiff_t>(j), order.begin() + static_cast<std::ptrdiff_t>(high),
                      merged.begin() + static_cast<std::ptrdiff_t>(out));
        }
        order.swap(merged);
    }
    return true;
}

// One INTEGER key's place in a packed word: each value as its distance from
// the least value of the key (descending, from the greatest), in as many bits
// as the range of the values needs, from bit `shift` on.
struct PackedField {
    std::int64_t low = 0;
    std::int64_t high = 0;
    bool descending = false;
    int bits = 0;
    int shift = 0;

    std::uint64_t of(std::int32_t value) const {
        if (bits == 0) return 0;
        return static_cast<std::uint64_t>(descending ? high - value : value - low) << shift;
    }
    std::int32_t valueIn(std::uint64_t word) const {
        if (bits == 0) return static_cast<std::int32_t>(low);
        const auto field = static_cast<std::int64_t>((word >> shift) & ((std::uint64_t{1} << bits) - 1));
        return static_cast<std::int32_t>(descending ? high - field : low + field);
    }
};

// The rows in their sorted order, and the sorted words of their packed keys.
struct PackedSort {
    std::vector<std::size_t> order;
    std::vector<std::uint64_t> words;
    std::vector<PackedField> fields;  // one per key
};

// The common case of one or two INTEGER keys whose every cell reads as an
// integer: each row's keys packed into one word that orders as the keys do,
// sorted stably by that word, so the order is the stable one without a
// comparison of keys per step. When the keys' fields leave room for the row
// number below them, the word alone is sorted (by its key bits: the rows come
// in order, so equal keys keep theirs); otherwise pairs of word and row.
// Nothing when the keys are otherwise; an empty order when interrupted.
std::optional<PackedSort> packedOrder(const std::vector<KeyOrder>& orders, std::size_t rows) {
    if (orders.empty() || orders.size() > 2 || rows == 0) return std::nullopt;
    PackedSort sorted;
    for (const KeyOrder& key : orders) {
        if (!key.integer || key.values.size() != rows) return std::nullopt;
        std::int32_t low = std::numeric_limits<std::int32_t>::max();
        std::int32_t high = std::numeric_limits<std::int32_t>::min();
        for (const auto& value : key.values) {
            if (!value) return std::nullopt;
            low = std::min(low, *value);
            high = std::max(high, *value);
        }
        const auto range = static_cast<std::uint64_t>(std::int64_t{high} - low);
        sorted.fields.push_back({low, high, key.descending, static_cast<int>(std::bit_width(range)), 0});
    }
    const int rowBits = static_cast<int>(std::bit_width(rows - 1));
    int keyBits = 0;
    for (auto field = sorted.fields.rbegin(); field != sorted.fields.rend(); ++field) {
        field->shift = keyBits;
        keyBits += field->bits;
    }
    const auto wordOf = [&](std::size_t row) {
        std::uint64_t word = 0;
        for (std::size_t k = 0; k < orders.size(); ++k)
            word |= sorted.fields[k].of(*orders[k].values[row]);
        return word;
    };
    sorted.order.resize(rows);
    sorted.words.resize(rows);
    if (keyBits + rowBits <= 64) {
        for (PackedField& field : sorted.fields)
            field.shift += rowBits;
        for (std::size_t row = 0; row < rows; ++row)
            sorted.words[row] = wordOf(row) | row;
        if (!radixSort(sorted.words, keyBits, [&](std::uint64_t word) { return word >> rowBits; })) return PackedSort{};
        const std::uint64_t rowMask = (std::uint64_t{1} << rowBits) - 1;
        for (std::size_t i = 0; i < rows; ++i)
            sorted.order[i] = static_cast<std::size_t>(sorted.words[i] & rowMask);
        return sorted;
    }
    std::vector<std::pair<std::uint64_t, std::size_t>> packed(rows);
    for (std::size_t row = 0; row < rows; ++row)
        packed[row] = {wordOf(row), row};
    if (!radixSort(packed, keyBits, [](const auto& item) { return item.first; })) return PackedSort{};
    for (std::size_t i = 0; i < rows; ++i) {
        sorted.words[i] = packed[i].first;
        sorted.order[i] = packed[i].second;
    }
    return sorted;
}

// The sorted relation: an INTEGER key whose every cell is its integer's
// canonical text is written from the sorted words, in order, instead of
// gathered cell by cell from all over its column; the other columns are
// gathered.
Relation packedRelation(const Relation& relation, const std::vector<KeyOrder>& orders, const PackedSort& sorted) {
    std::vector<Attribute> columns;
    columns.reserve(relation.getAttributes().size());
    for (const Attribute& attribute : relation.getAttributes()) {
        columns.push_back(attribute.withoutCells());
        TextColumn& cells = columns.back().cellColumn();
        std::size_t k = 0;
        while (k < orders.size() && !(orders[k].attribute == &attribute && orders[k].canonical))
            ++k;
        if (k == orders.size()) {
            cells.appendRows(attribute.cellColumn(), sorted.order);
            continue;
        }
        // A block of texts at a time, written side by side, then appended at once.
        constexpr std::size_t block = safePointRows;
        constexpr std::size_t widest = 11;  // "-2147483648"
        std::vector<char> text(block * widest);
        std::vector<std::string_view> texts(block);
        for (std::size_t start = 0; start < sorted.words.size(); start += block) {
            if (interruption::requested()) break;
            const std::size_t count = std::min(block, sorted.words.size() - start);
            char* out = text.data();
            for (std::size_t i = 0; i < count; ++i) {
                char* const end =
                    std::to_chars(out, out + widest, sorted.fields[k].valueIn(sorted.words[start + i])).ptr;
                texts[i] = std::string_view(out, static_cast<std::size_t>(end - out));
                out = end;
            }
            cells.appendTexts(std::span<const std::string_view>(texts.data(), count));
        }
    }
    return Relation(temporaryName, std::move(columns));
}

// The integers of an INTEGER column whose every cell is the canonical text of
// its integer, so that equal integers are equal cells; nothing at the first
// cell that is not.
std::optional<std::vector<std::int32_t>> canonicalIntegersOf(const Attribute& attribute) {
    if (attribute.getType() != types::integer) return std::nullopt;
    std::vector<std::int32_t> values(attribute.rowCount());
    for (std::size_t row = 0; row < values.size(); ++row) {
        const auto value = canonicalInt32(attribute.cell(row));
        if (!value) return std::nullopt;
        values[row] = *value;
    }
    return values;
}

// Which packed keys were seen: a bit per key when their range is small beside
// the rows, a hash set (open addressing, linear probing) otherwise.
class SeenKeys {
public:
    SeenKeys(std::uint64_t range, std::size_t rows) {
        if (range / 64 < std::max<std::size_t>(rows, 1024)) {
            bits.assign(static_cast<std::size_t>(range / 64 + 1), 0);
        } else {
            slots.assign(std::bit_ceil(2 * rows + 2), empty);
            shift = 64 - std::countr_zero(slots.size());
        }
    }

    // Whether the key is new; it is seen from then on.
    bool insert(std::uint64_t key) {
        if (!bits.empty()) {
            std::uint64_t& word = bits[static_cast<std::size_t>(key / 64)];
            const std::uint64_t bit = std::uint64_t{1} << (key % 64);
            const bool fresh = (word & bit) == 0;
            word |= bit;
            return fresh;
        }
        if (key == empty) return !std::exchange(emptySeen, true);
        const std::size_t mask = slots.size() - 1;
        for (std::size_t slot = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> shift);;
             slot = (slot + 1) & mask) {
            if (slots[slot] == key) return false;
            if (slots[slot] == empty) {
                slots[slot] = key;
                return true;
            }
        }
    }

private:
    static constexpr std::uint64_t empty = ~std::uint64_t{0};
    std::vector<std::uint64_t> bits;
    std::vector<std::uint64_t> slots;
    int shift = 0;  // the hash's high bits index the slots
    bool emptySeen = false;
};

// The first occurrence of each row of a relation of one or two INTEGER
// columns whose every cell is the canonical text of its integer: rows are
// then equal when their integers are, so each row is looked up by its
// integers packed into one word, without hashing or comparing its texts.
// Nothing for other relations; an empty list when interrupted.
std::optional<std::vector<std::size_t>> distinctIntegerRows(const Relation& relation) {
    const auto& attributes = relation.getAttributes();
    if (attributes.empty() || attributes.size() > 2) return std::nullopt;
    std::vector<std::vector<std::int32_t>> columns;
    for (const Attribute& attribute : attributes) {
        auto values = canonicalIntegersOf(attribute);
        if (!values) return std::nullopt;
        columns.push_back(std::move(*values));
    }
    const std::size_t rows = relation.rowCount();
    // Each column's values less its least, side by side in one word.
    std::vector<std::int64_t> lows;
    std::vector<int> shifts;
    int bits = 0;
    for (auto column = columns.rbegin(); column != columns.rend(); ++column) {
        const auto [low, high] = std::minmax_element(column->begin(), column->end());
        const std::int64_t least = low == column->end() ? 0 : *low;
        const auto range = static_cast<std::uint64_t>(low == column->end() ? 0 : *high - least);
        lows.insert(lows.begin(), least);
        shifts.insert(shifts.begin(), bits);
        bits += static_cast<int>(std::bit_width(range));
    }
    const auto keyOf = [&](std::size_t row) {
        std::uint64_t key = 0;
        for (std::size_t c = 0; c < columns.size(); ++c)
            key |= static_cast<std::uint64_t>(columns[c][row] - lows[c]) << shifts[c];
        return key;
    };
    SeenKeys seen(bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1, rows);
    std::vector<std::size_t> kept;
    for (std::size_t row = 0; row < rows; ++row) {
        if (atSafePointAndInterrupted(row)) return std::vector<std::size_t>();
        if (seen.insert(keyOf(row))) kept.push_back(row);
    }
    return kept;
}

std::string decimal(double value) {
#if defined(__cpp_lib_to_chars)
    char text[400];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return std::string(text, written.ptr);
#else
    return shortestFixed(value);  // a library without the floating-point to_chars
#endif
}

// The rows are aggregated in blocks of this many: the cells of each INTEGER
// column an aggregate reads are parsed once per block, for every aggregate
// over that column, and each aggregate then adds the block in one loop.
constexpr std::size_t blockRows = 1024;

// What one aggregate gathers for each group in one pass over the rows.
struct Accumulator {
    static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

    Accumulator(const Aggregate& aggregate, const Attribute* attribute, std::size_t groups)
        : aggregate(&aggregate),
          attribute(attribute),
          integer(attribute && attribute->getType() == types::integer),
          totals(groups, 0),
          counts(groups, 0),
          best(groups, none),
          bestValues(integer ? groups : 0, 0) {}

    const Aggregate* aggregate;
    const Attribute* attribute;  // null for count
    bool integer;
    std::vector<std::int64_t> totals;
    std::vector<std::size_t> counts;       // rows (count) or integer cells (sum, avg)
    std::vector<std::size_t> best;         // min and max: the row chosen so far, or none
    std::vector<std::int32_t> bestValues;  // min and max of integers: the chosen row's integer

    // Adds the rows from `start` on, one per entry of `groupOf` (their groups);
    // `values` holds the integers their cells read as when the attribute is
    // INTEGER.
    void add(std::span<const std::size_t> groupOf, std::size_t start,
             std::span<const std::optional<std::int32_t>> values) {
        switch (aggregate->kind) {
            case AggregateKind::count:
                for (std::size_t group : groupOf)
                    ++counts[group];
                return;
            case AggregateKind::sum:
            case AggregateKind::avg:
                for (std::size_t i = 0; i < groupOf.size(); ++i) {
                    if (!values[i]) continue;
                    totals[groupOf[i]] += *values[i];
                    ++counts[groupOf[i]];
                }
                return;
            default:
                if (integer) return addIntegers(groupOf, start, values);
                for (std::size_t i = 0; i < groupOf.size(); ++i) {
                    std::size_t& chosen = best[groupOf[i]];
                    if (chosen == none || improves(compareText(attribute->cell(start + i), attribute->cell(chosen))))
                        chosen = start + i;
                }
        }
    }

    // Min and max of INTEGER cells: those that read as integers, compared as such.
    void addIntegers(std::span<const std::size_t> groupOf, std::size_t start,
                     std::span<const std::optional<std::int32_t>> values) {
        for (std::size_t i = 0; i < groupOf.size(); ++i) {
            if (!values[i]) continue;
            const std::size_t group = groupOf[i];
            const std::int32_t value = *values[i];
            if (best[group] == none || improves(value < bestValues[group] ? -1 : (value > bestValues[group] ? 1 : 0))) {
                best[group] = start + i;
                bestValues[group] = value;
            }
        }
    }

    // Whether a cell that compares so (three-way) with the chosen one replaces it:
    // strictly less for min, strictly greater for max.
    bool improves(int c) const { return aggregate->kind == AggregateKind::min ? c < 0 : c > 0; }

    std::string cell(std::size_t group) const {
        switch (aggregate->kind) {
            case AggregateKind::count:
                return std::to_string(counts[group]);
            case AggregateKind::sum:
                return std::to_string(totals[group]);
            case AggregateKind::avg:
                if (counts[group] == 0) return {};
                return decimal(static_cast<double>(totals[group]) / static_cast<double>(counts[group]));
            default:
                return best[group] == none ? std::string() : std::string(attribute->cell(best[group]));
        }
    }
};

// The integers the cells of the INTEGER columns that aggregates read, one
// block of rows at a time, each column parsed once.
class IntegerBlocks {
public:
    explicit IntegerBlocks(const std::vector<Accumulator>& accumulators) {
        for (const Accumulator& accumulator : accumulators) {
            if (accumulator.integer && indexOf(accumulator.attribute) == columns.size())
                columns.push_back(accumulator.attribute);
        }
        values.resize(columns.size(), std::vector<std::optional<std::int32_t>>(blockRows));
    }

    void read(std::size_t start, std::size_t count) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            for (std::size_t i = 0; i < count; ++i)
                values[c][i] = readInt32(columns[c]->cell(start + i));
        }
    }

    // The block's integers of the accumulator's column; empty when it has none.
    std::span<const std::optional<std::int32_t>> of(const Accumulator& accumulator) const {
        if (!accumulator.integer) return {};
        return values[indexOf(accumulator.attribute)];
    }

private:
    std::size_t indexOf(const Attribute* attribute) const {
        return static_cast<std::size_t>(std::find(columns.begin(), columns.end(), attribute) - columns.begin());
    }

    std::vector<const Attribute*> columns;
    std::vector<std::vector<std::optional<std::int32_t>>> values;  // per column, per row of the block
};

const char* defaultPrefix(AggregateKind kind) {
    switch (kind) {
        case AggregateKind::sum:
            return "sum_";
        case AggregateKind::min:
            return "min_";
        case AggregateKind::max:
            return "max_";
        case AggregateKind::avg:
            return "avg_";
        default:
            return "count";
    }
}

Attribute aggregateAttribute(const Aggregate& aggregate, const Attribute* source) {
    std::string name = aggregate.resultName.value_or(aggregate.kind == AggregateKind::count
                                                         ? std::string("count")
                                                         : defaultPrefix(aggregate.kind) + aggregate.attribute);
    switch (aggregate.kind) {
        case AggregateKind::min:
        case AggregateKind::max:
            return Attribute(std::move(name), source->getType(), false, source->getLength());
        case AggregateKind::avg:
            return Attribute(std::move(name), std::string(types::varchar), false, 32);
        default:
            return Attribute(std::move(name), std::string(types::integer), false, 0);
    }
}

}  // namespace

Relation distinctRows(const Relation& relation) {
    if (const auto kept = distinctIntegerRows(relation)) return renamedTemp(relation.withRows(*kept));
    const std::vector<bool> first = newDistinctRows(relation, relation.withoutRows());
    std::vector<std::size_t> kept;
    for (std::size_t row = 0; row < first.size(); ++row) {
        if (first[row]) kept.push_back(row);
    }
    return renamedTemp(relation.withRows(kept));
}

Result<Relation> sortRows(const Relation& relation, const std::vector<SortKey>& keys) {
    std::vector<KeyOrder> orders;
    orders.reserve(keys.size());
    for (const SortKey& key : keys) {
        const auto position = relation.attributeIndex(key.name);
        if (!position) return {renamedTemp(relation), Status(Status::sortKeyNotFound, key.name)};
        const Attribute& attribute = relation.getAttributes()[*position];
        const bool integer = attribute.getType() == types::integer;
        orders.push_back({&attribute, integer, key.descending, {}, false});
        if (integer) {
            ColumnIntegers integers = integersOf(attribute);
            orders.back().values = std::move(integers.values);
            orders.back().canonical = integers.canonical;
        }
    }
    const auto interrupted = [] { return Result<Relation>{Relation(temporaryName), Status::interrupted}; };
    if (interruption::requested()) return interrupted();
    if (const auto packed = packedOrder(orders, relation.rowCount())) {
        if (interruption::requested()) return interrupted();
        Relation sorted = packedRelation(relation, orders, *packed);
        if (interruption::requested()) return interrupted();
        return {std::move(sorted)};
    }
    std::vector<std::size_t> order(relation.rowCount());
    for (std::size_t row = 0; row < order.size(); ++row)
        order[row] = row;
    const bool sorted = stableSort(order, [&](std::size_t a, std::size_t b) {
        for (const KeyOrder& key : orders) {
            if (const int c = key.compare(a, b)) return c < 0;
        }
        return false;
    });
    if (!sorted) return interrupted();
    return {renamedTemp(relation.withRows(order))};
}

Result<Relation> groupBy(const Relation& relation, const std::vector<std::string>& names,
                         const std::vector<Aggregate>& aggregates) {
    const AttributeLookup lookup(relation);
    const auto failed = [](Status status) { return Result<Relation>{Relation(temporaryName), status}; };
    ColumnList grouping;
    for (const std::string& name : names) {
        const auto position = lookup.first(name);
        if (!position) return failed(Status(Status::groupAttributeNotFound, name));
        grouping.push_back(*position);
    }
    std::vector<const Attribute*> sources;
    for (const Aggregate& aggregate : aggregates) {
        if (aggregate.kind == AggregateKind::count) {
            sources.push_back(nullptr);
            continue;
        }
        const auto position = lookup.first(aggregate.attribute);
        if (!position) return failed(Status(Status::groupAttributeNotFound, aggregate.attribute));
        const Attribute& source = relation.getAttributes()[*position];
        const bool needsInteger = aggregate.kind == AggregateKind::sum || aggregate.kind == AggregateKind::avg;
        if (needsInteger && source.getType() != types::integer)
            return failed(Status(Status::groupNeedsInteger, aggregate.attribute));
        sources.push_back(&source);
    }

    // Without grouping names the whole relation is one group, rows or none.
    const std::size_t rows = relation.rowCount();
    RowGroups groups;
    if (grouping.empty()) {
        groups.groupOf.assign(rows, 0);
    } else {
        groups = groupRows(relation, grouping);
    }
    const std::size_t groupCount = grouping.empty() ? 1 : groups.firstRows.size();

    std::vector<Accumulator> accumulators;
    accumulators.reserve(aggregates.size());
    for (std::size_t i = 0; i < aggregates.size(); ++i)
        accumulators.emplace_back(aggregates[i], sources[i], groupCount);
    IntegerBlocks integers(accumulators);
    const auto interrupted = [] { return Result<Relation>{Relation(temporaryName), Status::interrupted}; };
    for (std::size_t start = 0; start < rows; start += blockRows) {
        if (atSafePointAndInterrupted(start)) return interrupted();
        const std::size_t count = std::min(blockRows, rows - start);
        integers.read(start, count);
        const std::span<const std::size_t> groupOf(groups.groupOf.data() + start, count);
        for (Accumulator& accumulator : accumulators)
            accumulator.add(groupOf, start, integers.of(accumulator));
    }

    std::vector<Attribute> columns;
    columns.reserve(grouping.size() + aggregates.size());
    for (std::size_t position : grouping) {
        const Attribute& attribute = relation.getAttributes()[position];
        columns.push_back(attribute.withoutCells());
        columns.back().cellColumn().appendRows(attribute.cellColumn(), groups.firstRows);
    }
    for (const Accumulator& accumulator : accumulators) {
        columns.push_back(aggregateAttribute(*accumulator.aggregate, accumulator.attribute));
        for (std::size_t group = 0; group < groupCount; ++group) {
            if (atSafePointAndInterrupted(group)) return interrupted();
            columns.back().addCell(accumulator.cell(group));
        }
    }
    return {Relation(temporaryName, std::move(columns))};
}
