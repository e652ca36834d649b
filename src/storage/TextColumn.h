#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A growable list of texts kept in one contiguous buffer: the cells of a column,
// or the lines of the command log. One allocation for all the bytes and one
// offset per text, instead of one string object (and often one allocation) per
// text.
//
// Indexes out of range read as the empty text and are ignored by the writers,
// so no operation reads or writes outside the texts.
class TextColumn {
public:
    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    // Total bytes of all texts.
    std::size_t byteSize() const { return bytes_.size(); }

    // The text at the index; the view stays valid until the column changes.
    std::string_view at(std::size_t index) const;

    void push_back(std::string_view text);
    // Appends the text at the index of another column (which may be this one).
    void pushFrom(const TextColumn& source, std::size_t index);
    // Appends every text of another column (which may be this one), in order.
    void appendAll(const TextColumn& source);
    // Appends the texts of the source at the given indexes, in that order.
    void appendRows(const TextColumn& source, std::span<const std::size_t> indexes);
    // Appends the first `count` texts of the source (missing ones read as empty)
    // `times` times over, or each of them repeated `times` times in a row.
    void appendRepeated(const TextColumn& source, std::size_t count, std::size_t times);
    void appendEachRepeated(const TextColumn& source, std::size_t count, std::size_t times);

    void erase(std::size_t index);
    void set(std::size_t index, std::string_view text);
    // Sets every text whose flag is true to the given text, in one pass.
    void setWhere(const std::vector<bool>& rows, std::string_view text);
    // Keeps only the texts whose flag is false, in order, in one pass.
    void eraseWhere(const std::vector<bool>& rows);
    void clear();
    void reserve(std::size_t texts, std::size_t bytes);

    friend bool operator==(const TextColumn& a, const TextColumn& b) {
        return a.ends_ == b.ends_ && a.bytes_ == b.bytes_;
    }

private:
    std::size_t begin(std::size_t index) const { return index == 0 ? 0 : ends_[index - 1]; }

    std::string bytes_;
    std::vector<std::uint64_t> ends_;  // end offset of each text in bytes_
};
