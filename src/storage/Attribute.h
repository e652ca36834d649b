#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "storage/TextColumn.h"

// The attribute types, written as statements and database files write them.
namespace types {
inline constexpr std::string_view integer = "INTEGER";
inline constexpr std::string_view varchar = "VARCHAR";
}  // namespace types

// One column of a relation: its name, type, primary-key flag, declared VARCHAR
// length, and its cells (one text per row). A plain value: copies own their
// cells. The cell count is the size of the cell column; no separate counter.
class Attribute {
public:
    Attribute() = default;
    Attribute(std::string name, std::string type, bool key);  // length 20
    Attribute(std::string name, std::string type, bool key, int length);

    void addCell(std::string_view value);
    // REQUIRES for the index-taking operations: 0 <= index < getSize(). An index
    // outside that range reads as the empty text and changes nothing.
    void removeCell(int index);
    std::string operator[](int index) const;
    void setValue(std::string_view value, int index);

    std::vector<std::string> getValues() const;
    const std::string& getName() const { return name; }
    void setName(std::string newName) { name = std::move(newName); }
    const std::string& getType() const { return type; }
    bool isKey() const { return key; }
    int getLength() const { return length; }
    // The number of cells (not the VARCHAR length).
    int getSize() const { return static_cast<int>(cells.size()); }
    void clearAllValues() { cells.clear(); }
    // The type as written in a statement: "VARCHAR(20)", "INTEGER".
    std::string typeText() const;

    // Cell access for the operators. An attribute is the column with its name
    // and type; its cells are a TextColumn.
    std::size_t rowCount() const { return cells.size(); }
    std::string_view cell(std::size_t index) const { return cells.at(index); }
    const TextColumn& cellColumn() const { return cells; }
    TextColumn& cellColumn() { return cells; }
    // The same name, type, key flag and length, with no cells.
    Attribute withoutCells() const { return Attribute(name, type, key, length); }

    // Named interface, defined in the shell (reldb_shell,
    // parser/NamedInterface.cpp), so no part of the core can call it: writes
    // the attribute's part of the listing (parser/Renderer.h).
    void display() const;

private:
    TextColumn cells;
    std::string name;
    std::string type;
    bool key = false;
    int length = 0;
};
