#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/Status.h"
#include "storage/Attribute.h"

// The name of the results of selection, union, difference and product, and of
// the default result of an expression.
inline constexpr const char* temporaryName = "TEMP";

// One row: a text per attribute, in attribute order.
using Tuple = std::vector<std::string>;

// A table: a name and its columns. Rows exist only as the cells at one index in
// every column; the row count is the cell count of the first attribute. A plain
// value: copies own their attributes and cells. The attribute count is the size
// of the attribute list; no separate counter.
class Relation {
public:
    explicit Relation(std::string name = {});
    Relation(std::string name, std::vector<Attribute> attributes);

    void insertAttributes(const std::vector<Attribute>& more);
    const std::string& getTableName() const { return tableName; }
    void setTableName(std::string name) { tableName = std::move(name); }

    // REQUIRES: 0 <= index < getSize(); otherwise an empty attribute.
    Attribute operator[](int index) const;
    // REQUIRES: 0 <= row < the row count; otherwise empty texts.
    Tuple getTuple(int row) const;
    // The stored attributes themselves; a caller that needs a copy makes one.
    const std::vector<Attribute>& getAttributes() const { return attributes; }
    std::vector<Attribute>& getAttributes() { return attributes; }
    std::vector<std::string> getAttributeNames() const;
    bool isAttribute(std::string_view name) const { return attributeIndex(name).has_value(); }
    // The number of attributes (not of rows).
    int getSize() const { return static_cast<int>(attributes.size()); }

    // Changing rows and cells. Each checks its input and changes nothing when
    // it fails: sizesDiffer, attributesDiffer or indexOutOfBounds.
    Status appendTuple(const Tuple& values);
    // Appends every row of the other relation (which may be this one); nothing
    // when it would not fit in memory (notEnoughMemory) or is interrupted.
    Status appendRelation(const Relation& other);
    Status removeRow(int row);
    // Removes one cell of one attribute: the relation turns ragged.
    Status removeCell(int attributeIndex, int row);

    // The stored attribute itself, the first of that name, or null.
    Attribute* findAttribute(std::string_view name);

    // Named interface: the statement language's own names, declared here as
    // the methods they are and defined in the shell (reldb_shell,
    // parser/NamedInterface.cpp), so no part of the core can call them. Each
    // prints the message of a failure, as the operations above report it;
    // display() writes the listing (parser/Renderer.h).
    Attribute* getAttributeByName(const std::string& name);
    void renameAttribute(const std::string& oldName, std::string newName);
    void display() const;
    void insertTuple(const Tuple& values);
    void insertFromRelation(const Relation& other);
    void removeTuple(int row);
    void removeFromTuple(int attributeIndex, int row);

    // Row access for the operators and handlers.
    std::size_t rowCount() const { return attributes.empty() ? 0 : attributes.front().rowCount(); }
    // Every attribute has rowCount() cells (removeCell is what makes one ragged).
    bool isRectangular() const;
    // Position of the first attribute of that name; silent when there is none.
    std::optional<std::size_t> attributeIndex(std::string_view name) const;
    bool sameAttributeNames(const Relation& other) const;
    // Appends row `row` of another relation with the same number of attributes.
    void appendRowFrom(const Relation& other, std::size_t row);
    // The same name and attributes with only the given rows, in the given order.
    Relation withRows(std::span<const std::size_t> rows) const;
    // The same name and attributes, no rows.
    Relation withoutRows() const;
    // The least memory the cells take: of every row, or of the rows listed, as
    // withRows would copy them. For the checks that a result fits.
    std::size_t storageBytes() const;
    std::size_t storageBytesOf(std::span<const std::size_t> rows) const;
    // Removes every row whose flag is true, in one pass; the rest keep their order.
    // All columns are built before any changes, so a failure changes nothing.
    void removeRows(const std::vector<bool>& rows);

    // The cell count of every attribute, and the cut back to such counts: the
    // undo of appends (AppendUndo).
    std::vector<std::size_t> cellCounts() const;
    void truncateCells(const std::vector<std::size_t>& counts) noexcept;

private:
    std::string tableName;
    std::vector<Attribute> attributes;
};

// Undoes the cells appended to a relation while it lives, unless kept: an
// append that throws (no memory) or stops early (an interrupt) leaves the
// relation as it was.
class AppendUndo {
public:
    explicit AppendUndo(Relation& relation) : relation(relation), counts(relation.cellCounts()) {}
    ~AppendUndo() {
        if (!kept) relation.truncateCells(counts);
    }
    AppendUndo(const AppendUndo&) = delete;
    AppendUndo& operator=(const AppendUndo&) = delete;
    void keep() { kept = true; }

private:
    Relation& relation;
    std::vector<std::size_t> counts;
    bool kept = false;
};

// Positions of a relation's attributes by name, built once in linear time for
// work that looks up many names, so that no statement costs names x attributes.
// Holds views of the names: valid while the relation's attribute names stay.
class AttributeLookup {
public:
    explicit AttributeLookup(const Relation& relation);
    // The position of the first attribute of that name.
    std::optional<std::size_t> first(std::string_view name) const;
    // The positions of every attribute of that name, in order; empty when none.
    const std::vector<std::size_t>& all(std::string_view name) const;

private:
    std::unordered_map<std::string_view, std::vector<std::size_t>> positionsByName;
};
