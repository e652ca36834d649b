/*
 * Keeps a table as a list of columns and works on rows column by column, a row being just the
 * cells at one index. appendTuple() and appendRelation() check their input first and cut the
 * columns back when they stop partway, the latter through AppendUndo with cellCounts() and
 * truncateCells(). Dropping or picking rows builds fresh columns instead of editing cells in
 * place. AttributeLookup answers from a map filled once, where Relation searches its list from the
 * front.
 */
#include "storage/Relation.h"

#include "common/Interrupt.h"
#include "common/Memory.h"

Relation::Relation(std::string name) : tableName(std::move(name)) {}

Relation::Relation(std::string name, std::vector<Attribute> attributes)
    : tableName(std::move(name)), attributes(std::move(attributes)) {}

// The list may reallocate, so pointers from findAttribute() don't outlive this call. `more` must
// not be this relation's own list: a vector can't insert a range of itself.
void Relation::insertAttributes(const std::vector<Attribute>& more) {
    attributes.insert(attributes.end(), more.begin(), more.end());
}

Attribute Relation::operator[](int index) const {
    if (index < 0 || index >= getSize()) return Attribute();
    return attributes[static_cast<std::size_t>(index)];
}

Tuple Relation::getTuple(int row) const {
    Tuple tuple;
    tuple.reserve(attributes.size());
    for (const Attribute& attribute : attributes) {
        // A negative row is caught before the cast, which would turn it into a huge index.
        tuple.emplace_back(row < 0 ? std::string_view() : attribute.cell(static_cast<std::size_t>(row)));
    }
    return tuple;
}

std::vector<std::string> Relation::getAttributeNames() const {
    std::vector<std::string> names;
    names.reserve(attributes.size());
    for (const Attribute& attribute : attributes)
        names.push_back(attribute.getName());
    return names;
}

std::optional<std::size_t> Relation::attributeIndex(std::string_view name) const {
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        if (attributes[i].getName() == name) return i;
    }
    return std::nullopt;
}

Attribute* Relation::findAttribute(std::string_view name) {
    if (auto index = attributeIndex(name)) return &attributes[*index];
    return nullptr;
}

Status Relation::appendTuple(const Tuple& values) {
    if (values.size() != attributes.size()) return Status::sizesDiffer;
    // Declared outside the try so that the handler knows how many columns took a cell: if the
    // third addCell throws, j is 2 and columns 1 and 0 each lose their last one.
    std::size_t j = 0;
    try {
        for (; j < values.size(); ++j)
            attributes[j].addCell(values[j]);
    } catch (...) {
        // No memory for a cell: the row is taken out of the columns it reached.
        while (j-- > 0)
            attributes[j].cellColumn().truncate(attributes[j].rowCount() - 1);
        throw;
    }
    return Status::ok;
}

Status Relation::appendRelation(const Relation& other) {
    if (other.attributes.size() != attributes.size()) return Status::sizesDiffer;
    if (!sameAttributeNames(other)) return Status::attributesDiffer;
    // Appending from itself copies the columns first.
    if (!memory::fits(memory::times(&other == this ? 2 : 1, other.storageBytes()))) return Status::notEnoughMemory;
    AppendUndo undo(*this);
    // Each column takes from its counterpart only, so when `other` is this relation the columns
    // already grown don't affect the later ones.
    for (std::size_t i = 0; i < attributes.size(); ++i)
        attributes[i].cellColumn().appendAll(other.attributes[i].cellColumn());
    // A column's appendAll just returns early on an interrupt, perhaps leaving columns of
    // different lengths. Returning before keep() lets the destructor of `undo` cut them back.
    if (interruption::requested()) return Status::interrupted;
    undo.keep();
    return Status::ok;
}

Status Relation::removeRow(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= rowCount()) return Status::indexOutOfBounds;
    for (Attribute& attribute : attributes)
        attribute.removeCell(row);
    return Status::ok;
}

Status Relation::removeCell(int attributeIndex, int row) {
    if (attributeIndex < 0 || attributeIndex >= getSize()) return Status::indexOutOfBounds;
    attributes[static_cast<std::size_t>(attributeIndex)].removeCell(row);
    return Status::ok;
}

bool Relation::isRectangular() const {
    for (const Attribute& attribute : attributes) {
        if (attribute.rowCount() != rowCount()) return false;
    }
    return true;
}

// Names are compared by position: (a, b) and (b, a) differ.
bool Relation::sameAttributeNames(const Relation& other) const {
    if (attributes.size() != other.attributes.size()) return false;
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        if (attributes[i].getName() != other.attributes[i].getName()) return false;
    }
    return true;
}

// With fewer attributes in `other`, the columns past its last get no cell and this relation turns
// ragged.
void Relation::appendRowFrom(const Relation& other, std::size_t row) {
    for (std::size_t j = 0; j < attributes.size() && j < other.attributes.size(); ++j) {
        attributes[j].cellColumn().pushFrom(other.attributes[j].cellColumn(), row);
    }
}

// Indexes may repeat: {2, 0, 2} gives three rows. An interrupt ends the copying without an error,
// so the caller has to check for one before using the result.
Relation Relation::withRows(std::span<const std::size_t> rows) const {
    Relation result = withoutRows();
    for (std::size_t j = 0; j < attributes.size(); ++j)
        result.attributes[j].cellColumn().appendRows(attributes[j].cellColumn(), rows);
    return result;
}

Relation Relation::withoutRows() const {
    std::vector<Attribute> empty;
    empty.reserve(attributes.size());
    for (const Attribute& attribute : attributes)
        empty.push_back(attribute.withoutCells());
    return Relation(tableName, std::move(empty));
}

// Rows past the end of the flags are kept: {false, true} on four rows leaves rows 0, 2 and 3.
void Relation::removeRows(const std::vector<bool>& rows) {
    std::vector<TextColumn> kept;
    kept.reserve(attributes.size());
    for (const Attribute& attribute : attributes)
        kept.push_back(attribute.cellColumn().withoutWhere(rows));
    for (std::size_t j = 0; j < attributes.size(); ++j)
        attributes[j].cellColumn() = std::move(kept[j]);
}

std::size_t Relation::storageBytes() const {
    std::size_t bytes = 0;
    for (const Attribute& attribute : attributes) {
        const TextColumn& cells = attribute.cellColumn();
        // Three cells of 10 bytes in all count as 10 + 3 * 2 = 16, two bytes being the smallest
        // end offset.
        bytes = memory::plus(bytes, TextColumn::storageFor(cells.size(), cells.byteSize()));
    }
    return bytes;
}

std::size_t Relation::storageBytesOf(std::span<const std::size_t> rows) const {
    std::size_t bytes = 0;
    for (const Attribute& attribute : attributes) {
        std::size_t textBytes = 0;
        for (std::size_t row : rows)
            textBytes += attribute.cell(row).size();
        bytes = memory::plus(bytes, TextColumn::storageFor(rows.size(), textBytes));
    }
    return bytes;
}

std::vector<std::size_t> Relation::cellCounts() const {
    std::vector<std::size_t> counts;
    counts.reserve(attributes.size());
    for (const Attribute& attribute : attributes)
        counts.push_back(attribute.rowCount());
    return counts;
}

// A column already at or below its count stays as it is, so this never lengthens one. It must not
// throw, since AppendUndo calls it from its destructor.
void Relation::truncateCells(const std::vector<std::size_t>& counts) noexcept {
    for (std::size_t j = 0; j < attributes.size() && j < counts.size(); ++j)
        attributes[j].cellColumn().truncate(counts[j]);
}

AttributeLookup::AttributeLookup(const Relation& relation) {
    const auto& attributes = relation.getAttributes();
    positionsByName.reserve(attributes.size());
    // Going through the attributes in order keeps each list ascending, so its front is the first
    // attribute of that name.
    for (std::size_t i = 0; i < attributes.size(); ++i)
        positionsByName[attributes[i].getName()].push_back(i);
}

std::optional<std::size_t> AttributeLookup::first(std::string_view name) const {
    const auto found = positionsByName.find(name);
    if (found == positionsByName.end()) return std::nullopt;
    // No list in the map is empty, as the constructor creates one only to add a position to it.
    return found->second.front();
}

const std::vector<std::size_t>& AttributeLookup::all(std::string_view name) const {
    // Static, so that the reference returned for an unknown name stays valid after the call.
    static const std::vector<std::size_t> none;
    const auto found = positionsByName.find(name);
    return found == positionsByName.end() ? none : found->second;
}
