#include "engine/RowSet.h"

#include <bit>
#include <functional>
#include <string_view>

std::uint64_t rowHash(const Relation& relation, std::size_t row) {
    std::uint64_t hash = 0x9e3779b97f4a7c15ULL;
    for (const Attribute& attribute : relation.columns()) {
        const std::uint64_t cell = std::hash<std::string_view>{}(attribute.cell(row));
        hash ^= cell + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    }
    // Final mix, so that the low bits the table uses depend on every cell.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    return hash;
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
