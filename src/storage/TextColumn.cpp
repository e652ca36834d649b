#include "storage/TextColumn.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "common/Interrupt.h"
#include "common/Memory.h"

namespace {

// How many texts ahead appendRows asks for the end offsets of a text it will
// read, which it reads to find the text's bytes.
constexpr std::size_t gatherAhead = 32;

}  // namespace

TextColumn::TextColumn(const TextColumn& other) : textCount(other.textCount), totalBytes(other.totalBytes) {
    segmentList.reserve(other.segmentList.size());
    for (const auto& segment : other.segmentList)
        segmentList.push_back(segment.copy());
}

TextColumn& TextColumn::operator=(const TextColumn& other) {
    if (this != &other) *this = TextColumn(other);
    return *this;
}

std::string_view TextColumn::SharedTexts::at(std::size_t local) const {
    const auto* texts = static_cast<const Segment::Storage*>(storage.get());
    if (!texts || local >= texts->count()) return {};
    return texts->text(local);
}

std::optional<TextColumn::SharedText> TextColumn::share(std::size_t index) {
    if (index >= textCount) return std::nullopt;
    const std::size_t local = index & (segmentTexts - 1);
    return SharedText{segmentList[index >> segmentBits].share(local), local};
}

std::optional<std::size_t> TextColumn::shareWith(std::size_t index, const SharedTexts& texts) {
    if (index >= textCount) return std::nullopt;
    const std::size_t local = index & (segmentTexts - 1);
    if (!segmentList[index >> segmentBits].shareWith(local, texts)) return std::nullopt;
    return local;
}

TextColumn::Segment::Segment() : storage(std::make_shared<Storage>()) { refresh(); }

TextColumn::Segment TextColumn::Segment::copy() const {
    Segment result;
    result.storage->chars = storage->chars;
    result.storage->narrowEnds = storage->narrowEnds;
    result.storage->wideEnds = storage->wideEnds;
    result.storage->widened = storage->widened;
    result.refresh();
    return result;
}

void TextColumn::Segment::refresh() noexcept {
    chars = storage->chars.data();
    narrowEnds = storage->narrowEnds.data();
    wideEnds = storage->wideEnds.data();
    widened = storage->widened;
    texts = storage->count();
    bytes = storage->chars.size();
}

void TextColumn::Segment::Storage::widenFor(std::size_t newEnd) {
    if (newEnd > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("text column segment exceeds 4 GiB");
    }
    if (!widened && newEnd > std::numeric_limits<std::uint16_t>::max()) {
        wideEnds.assign(narrowEnds.begin(), narrowEnds.end());
        std::vector<std::uint16_t>().swap(narrowEnds);
        widened = true;
    }
}

void TextColumn::Segment::reserve(std::size_t size) {
    storage->chars.reserve(size);
    refresh();
}

void TextColumn::Segment::append(std::string_view text) {
    Storage& s = *storage;
    const std::size_t newEnd = s.chars.size() + text.size();
    s.widenFor(newEnd);
    // The end offset first: when there is no room for it, the bytes were not added.
    if (s.widened) {
        s.wideEnds.push_back(static_cast<std::uint32_t>(newEnd));
    } else {
        s.narrowEnds.push_back(static_cast<std::uint16_t>(newEnd));
    }
    try {
        s.chars.insert(s.chars.end(), text.begin(), text.end());
    } catch (...) {
        if (s.widened) {
            s.wideEnds.pop_back();
        } else {
            s.narrowEnds.pop_back();
        }
        refresh();
        throw;
    }
    // What refresh() would take again, of what an append changes.
    chars = s.chars.data();
    narrowEnds = s.narrowEnds.data();
    wideEnds = s.wideEnds.data();
    widened = s.widened;
    ++texts;
    bytes = newEnd;
}

std::size_t TextColumn::Segment::grow(std::size_t count, std::size_t more) {
    Storage& s = *storage;
    const std::size_t oldCount = s.count();
    const std::size_t newEnd = s.chars.size() + more;
    s.widenFor(newEnd);
    // The end offsets first: when the bytes find no room, they are taken back.
    if (s.widened) {
        s.wideEnds.resize(oldCount + count);
    } else {
        s.narrowEnds.resize(oldCount + count);
    }
    try {
        s.chars.resize(newEnd);
    } catch (...) {
        truncate(oldCount);
        throw;
    }
    return oldCount;
}

void TextColumn::Segment::appendCopies(std::string_view text, std::size_t count) {
    const std::size_t start = bytes;
    const std::size_t first = grow(count, text.size() * count);
    Storage& s = *storage;
    // The text once, then what is written so far copied after itself.
    char* const out = s.chars.data() + start;
    const std::size_t total = text.size() * count;
    if (total != 0) {
        std::memcpy(out, text.data(), text.size());
        for (std::size_t written = text.size(); written < total;) {
            const std::size_t step = std::min(written, total - written);
            std::memcpy(out + written, out, step);
            written += step;
        }
    }
    s.setEnds(first, count, [&](std::size_t i) { return start + (i + 1) * text.size(); });
    refresh();
}

void TextColumn::Segment::appendRange(const Segment& source, std::size_t from, std::size_t count) {
    if (count == 0) return;
    const std::size_t sourceStart = from == 0 ? 0 : source.end(from - 1);
    const std::size_t length = source.end(from + count - 1) - sourceStart;
    const std::size_t start = bytes;
    const std::size_t first = grow(count, length);
    Storage& s = *storage;
    if (length != 0) std::memcpy(s.chars.data() + start, source.chars + sourceStart, length);
    // Each end moves by where the range starts here against there.
    s.setEnds(first, count, [&](std::size_t i) { return source.end(from + i) - sourceStart + start; });
    refresh();
}

void TextColumn::Segment::appendAll(std::span<const std::string_view> texts, std::size_t length) {
    const std::size_t start = bytes;
    const std::size_t first = grow(texts.size(), length);
    Storage& s = *storage;
    // The texts one after the other, each one's end as it is copied.
    char* const out = s.chars.data();
    std::size_t end = start;
    s.setEnds(first, texts.size(), [&](std::size_t i) {
        if (!texts[i].empty()) std::memcpy(out + end, texts[i].data(), texts[i].size());
        end += texts[i].size();
        return end;
    });
    refresh();
}

void TextColumn::Segment::shrink() {
    storage->chars.shrink_to_fit();
    storage->narrowEnds.shrink_to_fit();
    storage->wideEnds.shrink_to_fit();
    refresh();
}

void TextColumn::Segment::truncate(std::size_t count) noexcept {
    Storage& s = *storage;
    if (count >= s.count()) return;
    s.chars.resize(count == 0 ? 0 : s.end(count - 1));
    if (s.widened) {
        s.wideEnds.resize(count);
    } else {
        s.narrowEnds.resize(count);
    }
    refresh();
}

void TextColumn::Segment::emptyLast() noexcept {
    Storage& s = *storage;
    const std::size_t count = s.count();
    if (count == 0) return;
    const std::size_t from = count == 1 ? 0 : s.end(count - 2);
    s.chars.resize(from);
    if (s.widened) {
        s.wideEnds.back() = static_cast<std::uint32_t>(from);
    } else {
        s.narrowEnds.back() = static_cast<std::uint16_t>(from);
    }
    refresh();
}

bool TextColumn::Segment::shareWith(std::size_t local, const SharedTexts& texts) {
    if (texts.storage != storage) return false;
    storage->sharedTexts = std::max(storage->sharedTexts, local + 1);
    return true;
}

std::size_t TextColumn::Segment::sharedTexts() const { return storage->sharedTexts; }

TextColumn::SharedTexts TextColumn::Segment::share(std::size_t local) {
    storage->sharedTexts = std::max(storage->sharedTexts, local + 1);
    return SharedTexts(storage);
}

std::size_t TextColumn::byteSizeOfFirst(std::size_t count) const {
    if (count >= textCount) return totalBytes;
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < count; ++i)
        bytes += at(i).size();
    return bytes;
}

std::size_t TextColumn::storageFor(std::size_t texts, std::size_t bytes) {
    // At least a two-byte end offset per text besides the bytes themselves.
    return memory::plus(bytes, memory::times(texts, sizeof(std::uint16_t)));
}

TextColumn::Segment& TextColumn::segmentWithRoom() {
    if (segmentList.empty() || segmentList.back().count() == segmentTexts) {
        // A new segment expects as many bytes as the one before it held; the
        // full one gives back what it over-allocated.
        const std::size_t expected = segmentList.empty() ? 0 : segmentList.back().byteSize();
        if (!segmentList.empty()) segmentList.back().shrink();
        segmentList.emplace_back();
        segmentList.back().reserve(expected);
    }
    return segmentList.back();
}

void TextColumn::appendOwned(std::string_view text) {
    segmentWithRoom().append(text);
    ++textCount;
    totalBytes += text.size();
}

void TextColumn::append(std::string_view text) {
    // Appending may reallocate the last segment (or shrink it when it is full):
    // a text that lives there is copied out first. Earlier segments never move.
    if (!segmentList.empty() && !text.empty()) {
        const char* const begin = segmentList.back().data();
        const char* const end = begin + segmentList.back().byteSize();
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

void TextColumn::appendAll(const TextColumn& source) {
    // Where this column ends at a segment boundary, the source's segments are
    // copied whole (their bytes and end offsets as they are), a safe point
    // between them; otherwise text by text.
    if (textCount % segmentTexts != 0) return appendRepeated(source, source.size(), 1);
    withStableSource(source, *this, [&](const TextColumn& texts) {
        segmentList.reserve(segmentList.size() + texts.segmentList.size());
        for (const auto& segment : texts.segmentList) {
            if (interruption::requested()) return;
            if (!segmentList.empty()) segmentList.back().shrink();
            segmentList.push_back(segment.copy());
            textCount += segment.count();
            totalBytes += segment.byteSize();
        }
    });
}

void TextColumn::appendRows(const TextColumn& source, std::span<const std::size_t> indexes) {
    // A segment's worth of texts at a time: first their places, each read from
    // the source's end offsets (asked for ahead, since indexes in no order
    // read all over the source) with their bytes asked for at once; then their
    // bytes copied into the segment at one growth, by when most have arrived.
    // The block is the safe point.
    withStableSource(source, *this, [&](const TextColumn& texts) {
        std::vector<std::string_view> block(std::min(indexes.size(), segmentTexts));
        std::size_t done = 0;
        while (done < indexes.size()) {
            if (interruption::requested()) return;
            Segment& segment = segmentWithRoom();
            const std::size_t count = std::min(segmentTexts - segment.count(), indexes.size() - done);
            const std::span<const std::size_t> rows = indexes.subspan(done, count);
            std::size_t bytes = 0;
            for (std::size_t i = 0; i < count; ++i) {
                if (i + gatherAhead < count) texts.prefetchOffsets(rows[i + gatherAhead]);
                block[i] = texts.at(rows[i]);
                __builtin_prefetch(block[i].data());
                bytes += block[i].size();
            }
            segment.appendAll(std::span<const std::string_view>(block.data(), count), bytes);
            textCount += count;
            totalBytes += bytes;
            done += count;
        }
    });
}

void TextColumn::appendTexts(std::span<const std::string_view> texts) {
    std::size_t done = 0;
    while (done < texts.size()) {
        if (interruption::requested()) return;
        Segment& segment = segmentWithRoom();
        const auto block = texts.subspan(done, std::min(segmentTexts - segment.count(), texts.size() - done));
        std::size_t bytes = 0;
        for (const std::string_view text : block)
            bytes += text.size();
        segment.appendAll(block, bytes);
        textCount += block.size();
        totalBytes += bytes;
        done += block.size();
    }
}

void TextColumn::appendRepeated(const TextColumn& source, std::size_t count, std::size_t times) {
    // Runs of the source's texts are copied a segment's room at a time: their
    // bytes in one copy, their end offsets moved in one loop.
    withStableSource(source, *this, [&](const TextColumn& texts) {
        const std::size_t present = std::min(count, texts.size());
        for (std::size_t t = 0; t < times; ++t) {
            for (std::size_t i = 0; i < count;) {
                if (interruption::requested()) return;
                Segment& target = segmentWithRoom();
                const std::size_t room = segmentTexts - target.count();
                const std::size_t before = target.byteSize();
                std::size_t copied = 0;
                if (i < present) {
                    const std::size_t local = i & (segmentTexts - 1);
                    copied = std::min({present - i, segmentTexts - local, room});
                    target.appendRange(texts.segmentList[i >> segmentBits], local, copied);
                } else {
                    copied = std::min(count - i, room);  // missing texts read as empty
                    target.appendCopies({}, copied);
                }
                textCount += copied;
                totalBytes += target.byteSize() - before;
                i += copied;
            }
        }
    });
}

void TextColumn::appendEachRepeated(const TextColumn& source, std::size_t count, std::size_t times) {
    withStableSource(source, *this, [&](const TextColumn& texts) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::string_view text = texts.at(i);
            for (std::size_t left = times; left > 0;) {
                if (interruption::requested()) return;
                Segment& target = segmentWithRoom();
                const std::size_t copies = std::min(left, segmentTexts - target.count());
                target.appendCopies(text, copies);
                textCount += copies;
                totalBytes += copies * text.size();
                left -= copies;
            }
        }
    });
}

void TextColumn::erase(std::size_t index) {
    if (index >= textCount) return;
    std::vector<bool> rows(textCount, false);
    rows[index] = true;
    eraseWhere(rows);
}

void TextColumn::set(std::size_t index, std::string_view text) {
    if (index >= textCount) return;
    const std::string copy(text);  // the text may be a view into this column
    Segment& segment = segmentList[index >> segmentBits];
    const std::size_t local = index & (segmentTexts - 1);
    totalBytes = totalBytes - segment.text(local).size() + copy.size();
    // A new segment: texts shared from the old one stay as they were.
    Segment rebuilt;
    rebuilt.reserve(segment.byteSize() - segment.text(local).size() + copy.size());
    for (std::size_t i = 0; i < segment.count(); ++i)
        rebuilt.append(i == local ? std::string_view(copy) : segment.text(i));
    segment = std::move(rebuilt);
}

TextColumn TextColumn::withTextWhere(const std::vector<bool>& rows, std::string_view text) const {
    const std::string value(text);
    TextColumn result;
    for (std::size_t i = 0; i < textCount; ++i)
        result.appendOwned(i < rows.size() && rows[i] ? value : at(i));
    return result;
}

TextColumn TextColumn::withoutWhere(const std::vector<bool>& rows) const {
    TextColumn result;
    for (std::size_t i = 0; i < textCount; ++i) {
        if (i >= rows.size() || !rows[i]) result.appendOwned(at(i));
    }
    return result;
}

void TextColumn::setWhere(const std::vector<bool>& rows, std::string_view text) { *this = withTextWhere(rows, text); }

void TextColumn::eraseWhere(const std::vector<bool>& rows) { *this = withoutWhere(rows); }

void TextColumn::truncate(std::size_t count) noexcept {
    if (count >= textCount) return;
    const std::size_t kept = (count + segmentTexts - 1) >> segmentBits;
    segmentList.erase(segmentList.begin() + static_cast<std::ptrdiff_t>(kept), segmentList.end());
    if (kept > 0) {
        const std::size_t local = count - ((kept - 1) << segmentBits);
        // Texts shared with a reader are not taken from under it: the column
        // goes on with a copy. Undoing an append never reaches them (texts
        // are shared once appended for good), so this copy is for other callers.
        if (local < segmentList.back().sharedTexts()) segmentList.back() = segmentList.back().copy();
        segmentList.back().truncate(local);
    }
    textCount = count;
    totalBytes = 0;
    for (const Segment& segment : segmentList)
        totalBytes += segment.byteSize();
}

bool TextColumn::emptyLast() noexcept {
    if (textCount == 0) return true;
    Segment& last = segmentList.back();
    if (last.count() <= last.sharedTexts()) return false;
    totalBytes -= last.text(last.count() - 1).size();
    last.emptyLast();
    return true;
}

void TextColumn::clear() {
    segmentList.clear();
    textCount = 0;
    totalBytes = 0;
}

bool operator==(const TextColumn& a, const TextColumn& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a.at(i) != b.at(i)) return false;
    }
    return true;
}
