/*
 * Implements a column's cell operations by forwarding them to its TextColumn, after turning signed
 * indexes into unsigned ones.
 */
#include "storage/Attribute.h"

Attribute::Attribute(std::string name, std::string type, bool key)
    : Attribute(std::move(name), std::move(type), key, 20) {}

Attribute::Attribute(std::string name, std::string type, bool key, int length)
    : name(std::move(name)), type(std::move(type)), key(key), length(length) {}

void Attribute::addCell(std::string_view value) { cells.append(value); }

void Attribute::removeCell(int index) {
    // Tested before the cast, which would turn -1 into the largest std::size_t.
    if (index >= 0) cells.erase(static_cast<std::size_t>(index));
}

std::string Attribute::operator[](int index) const {
    // The text is copied, so the result does not depend on the column's later changes.
    return index < 0 ? std::string() : std::string(cells.at(static_cast<std::size_t>(index)));
}

void Attribute::setValue(std::string_view value, int index) {
    if (index >= 0) cells.set(static_cast<std::size_t>(index), value);
}

std::vector<std::string> Attribute::getValues() const {
    std::vector<std::string> values;
    values.reserve(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i)
        values.emplace_back(cells.at(i));
    return values;
}

std::string Attribute::typeText() const {
    // Other types leave the length out, though the three-argument constructor gives them 20 too.
    if (type != types::varchar) return type;
    return type + '(' + std::to_string(length) + ')';
}
