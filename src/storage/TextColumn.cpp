#include "storage/TextColumn.h"

#include <algorithm>

std::string_view TextColumn::at(std::size_t index) const {
    if (index >= ends_.size()) return {};
    const std::size_t from = begin(index);
    return std::string_view(bytes_).substr(from, ends_[index] - from);
}

void TextColumn::push_back(std::string_view text) {
    bytes_.append(text);
    ends_.push_back(bytes_.size());
}

void TextColumn::pushFrom(const TextColumn& source, std::size_t index) {
    if (index >= source.size()) return push_back({});
    const std::size_t from = source.begin(index);
    // append(string, pos, count) copes with the source being this buffer.
    bytes_.append(source.bytes_, from, source.ends_[index] - from);
    ends_.push_back(bytes_.size());
}

void TextColumn::appendAll(const TextColumn& source) {
    const std::size_t count = source.size();
    const std::uint64_t shift = bytes_.size();
    bytes_.append(source.bytes_, 0, source.bytes_.size());
    ends_.reserve(ends_.size() + count);
    for (std::size_t i = 0; i < count; ++i)
        ends_.push_back(source.ends_[i] + shift);
}

void TextColumn::appendRows(const TextColumn& source, std::span<const std::size_t> indexes) {
    if (&source == this) {
        const TextColumn copy = source;  // the indexes refer to the texts as they were
        return appendRows(copy, indexes);
    }
    std::size_t total = 0;
    for (std::size_t index : indexes)
        total += source.at(index).size();
    reserve(size() + indexes.size(), bytes_.size() + total);
    for (std::size_t index : indexes)
        push_back(source.at(index));
}

void TextColumn::appendRepeated(const TextColumn& source, std::size_t count, std::size_t times) {
    if (&source == this) {
        const TextColumn copy = source;
        return appendRepeated(copy, count, times);
    }
    reserve(size() + count * times, bytes_.size() + source.bytes_.size() * times);
    for (std::size_t t = 0; t < times; ++t) {
        for (std::size_t i = 0; i < count; ++i)
            push_back(source.at(i));
    }
}

void TextColumn::appendEachRepeated(const TextColumn& source, std::size_t count, std::size_t times) {
    if (&source == this) {
        const TextColumn copy = source;
        return appendEachRepeated(copy, count, times);
    }
    reserve(size() + count * times, bytes_.size() + source.bytes_.size() * times);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view text = source.at(i);
        for (std::size_t t = 0; t < times; ++t)
            push_back(text);
    }
}

void TextColumn::erase(std::size_t index) {
    if (index >= ends_.size()) return;
    const std::size_t from = begin(index);
    const std::size_t length = ends_[index] - from;
    bytes_.erase(from, length);
    ends_.erase(ends_.begin() + static_cast<std::ptrdiff_t>(index));
    for (std::size_t i = index; i < ends_.size(); ++i)
        ends_[i] -= length;
}

void TextColumn::set(std::size_t index, std::string_view text) {
    if (index >= ends_.size()) return;
    const std::size_t from = begin(index);
    const std::size_t oldLength = ends_[index] - from;
    const std::string copy(text);  // the text may be a view into this buffer
    bytes_.replace(from, oldLength, copy);
    const std::int64_t delta = static_cast<std::int64_t>(copy.size()) - static_cast<std::int64_t>(oldLength);
    if (delta == 0) return;
    for (std::size_t i = index; i < ends_.size(); ++i)
        ends_[i] = static_cast<std::uint64_t>(static_cast<std::int64_t>(ends_[i]) + delta);
}

void TextColumn::setWhere(const std::vector<bool>& rows, std::string_view text) {
    TextColumn result;
    result.reserve(size(), bytes_.size());
    for (std::size_t i = 0; i < size(); ++i)
        result.push_back(i < rows.size() && rows[i] ? text : at(i));
    *this = std::move(result);
}

void TextColumn::eraseWhere(const std::vector<bool>& rows) {
    std::size_t write = 0;
    std::uint64_t writeEnd = 0;
    for (std::size_t i = 0; i < size(); ++i) {
        if (i < rows.size() && rows[i]) continue;
        const std::size_t from = begin(i);
        const std::size_t length = ends_[i] - from;
        // Moving down within the buffer: the target never passes the source.
        if (writeEnd != from) {
            const auto source = bytes_.begin() + static_cast<std::ptrdiff_t>(from);
            std::copy(source, source + static_cast<std::ptrdiff_t>(length),
                      bytes_.begin() + static_cast<std::ptrdiff_t>(writeEnd));
        }
        writeEnd += length;
        ends_[write++] = writeEnd;
    }
    bytes_.resize(writeEnd);
    ends_.resize(write);
}

void TextColumn::clear() {
    bytes_.clear();
    ends_.clear();
}

void TextColumn::reserve(std::size_t texts, std::size_t bytes) {
    ends_.reserve(texts);
    bytes_.reserve(bytes);
}
