#include "storage/TextColumn.h"

#include <limits>
#include <stdexcept>

void TextColumn::Segment::append(std::string_view text) {
    const std::size_t newEnd = bytes_.size() + text.size();
    if (newEnd > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("text column segment exceeds 4 GiB");
    }
    if (!wide() && newEnd > std::numeric_limits<std::uint16_t>::max()) {
        wideEnds_.assign(narrowEnds_.begin(), narrowEnds_.end());
        std::vector<std::uint16_t>().swap(narrowEnds_);
        wide_ = true;
    }
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    if (wide()) {
        wideEnds_.push_back(static_cast<std::uint32_t>(newEnd));
    } else {
        narrowEnds_.push_back(static_cast<std::uint16_t>(newEnd));
    }
}

void TextColumn::Segment::shrink() {
    bytes_.shrink_to_fit();
    narrowEnds_.shrink_to_fit();
    wideEnds_.shrink_to_fit();
}

void TextColumn::appendOwned(std::string_view text) {
    if (segments_.empty() || segments_.back().count() == segmentTexts) {
        // A new segment expects as many bytes as the one before it held; the
        // full one gives back what it over-allocated.
        const std::size_t expected = segments_.empty() ? 0 : segments_.back().byteSize();
        if (!segments_.empty()) segments_.back().shrink();
        segments_.emplace_back();
        segments_.back().reserve(expected);
    }
    segments_.back().append(text);
    ++size_;
    byteSize_ += text.size();
}

void TextColumn::push_back(std::string_view text) {
    // Appending may reallocate the last segment (or shrink it when it is full):
    // a text that lives there is copied out first. Earlier segments never move.
    if (!segments_.empty() && !text.empty()) {
        const char* const begin = segments_.back().data();
        const char* const end = begin + segments_.back().byteSize();
        if (text.data() >= begin && text.data() < end) {
            const std::string copy(text);
            return appendOwned(copy);
        }
    }
    appendOwned(text);
}

namespace {

// Calls append with the source's texts as they are now: a column appending from
// itself works on a copy, so it never reads what it is writing.
template <typename Append>
void withStableSource(const TextColumn& source, const TextColumn& target, Append append) {
    if (&source != &target) return append(source);
    const TextColumn copy = source;
    append(copy);
}

}  // namespace

void TextColumn::appendAll(const TextColumn& source) { appendRepeated(source, source.size(), 1); }

void TextColumn::appendRows(const TextColumn& source, std::span<const std::size_t> indexes) {
    withStableSource(source, *this, [&](const TextColumn& texts) {
        for (std::size_t index : indexes)
            appendOwned(texts.at(index));
    });
}

void TextColumn::appendRepeated(const TextColumn& source, std::size_t count, std::size_t times) {
    withStableSource(source, *this, [&](const TextColumn& texts) {
        for (std::size_t t = 0; t < times; ++t) {
            for (std::size_t i = 0; i < count; ++i)
                appendOwned(texts.at(i));
        }
    });
}

void TextColumn::appendEachRepeated(const TextColumn& source, std::size_t count, std::size_t times) {
    withStableSource(source, *this, [&](const TextColumn& texts) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::string_view text = texts.at(i);
            for (std::size_t t = 0; t < times; ++t)
                appendOwned(text);
        }
    });
}

void TextColumn::erase(std::size_t index) {
    if (index >= size_) return;
    std::vector<bool> rows(size_, false);
    rows[index] = true;
    eraseWhere(rows);
}

void TextColumn::set(std::size_t index, std::string_view text) {
    if (index >= size_) return;
    const std::string copy(text);  // the text may be a view into this column
    Segment& segment = segments_[index >> segmentBits];
    const std::size_t local = index & (segmentTexts - 1);
    byteSize_ = byteSize_ - segment.text(local).size() + copy.size();
    Segment rebuilt;
    rebuilt.reserve(segment.byteSize() - segment.text(local).size() + copy.size());
    for (std::size_t i = 0; i < segment.count(); ++i)
        rebuilt.append(i == local ? std::string_view(copy) : segment.text(i));
    segment = std::move(rebuilt);
}

void TextColumn::setWhere(const std::vector<bool>& rows, std::string_view text) {
    const std::string value(text);
    TextColumn result;
    for (std::size_t i = 0; i < size_; ++i)
        result.appendOwned(i < rows.size() && rows[i] ? value : at(i));
    *this = std::move(result);
}

void TextColumn::eraseWhere(const std::vector<bool>& rows) {
    TextColumn result;
    for (std::size_t i = 0; i < size_; ++i) {
        if (i >= rows.size() || !rows[i]) result.appendOwned(at(i));
    }
    *this = std::move(result);
}

void TextColumn::clear() {
    segments_.clear();
    size_ = 0;
    byteSize_ = 0;
}

bool operator==(const TextColumn& a, const TextColumn& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a.at(i) != b.at(i)) return false;
    }
    return true;
}
