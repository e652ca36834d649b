#include "storage/CommandLog.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <optional>

namespace {

// A shape is a list of parts, a blank between each two. A part is a run of
// tokens that are no values, blanks between them included, or a value's slot;
// each part starts with its kind.
constexpr char fixedToken = 'f';    // then the run's length as a varint and its bytes
constexpr char integerToken = 'i';  // a slot: the value is a zigzag varint
constexpr char quotedToken = 'q';   // a slot: the length as a varint, then the bytes inside the quotes

[[gnu::always_inline]] inline void putVarint(std::string& out, std::uint64_t value) {
    char bytes[10];
    std::size_t count = 0;
    while (value >= 0x80) {
        bytes[count++] = static_cast<char>(value | 0x80);
        value >>= 7;
    }
    bytes[count++] = static_cast<char>(value);
    out.append(bytes, count);
}

// Reads a varint at `at`, which moves past it; stops at the end of the text.
inline std::uint64_t takeVarint(std::string_view text, std::size_t& at) {
    // Mostly one byte: a run's length, a short text's.
    if (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) return static_cast<unsigned char>(text[at++]);
    std::uint64_t value = 0;
    for (int shift = 0; at < text.size() && shift < 64; shift += 7) {
        const auto byte = static_cast<unsigned char>(text[at++]);
        value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if (byte < 0x80) break;
    }
    return value;
}

// The first blank at or after `at`, or `end`: eight bytes at a time while
// eight are left (a zero byte of word ^ blanks is a blank), then byte by byte.
inline const char* blankOrEnd(const char* at, const char* end) {
    constexpr std::uint64_t blanks = 0x2020202020202020ULL;
    constexpr std::uint64_t low = 0x0101010101010101ULL;
    constexpr std::uint64_t high = 0x8080808080808080ULL;
    // The lowest marked byte is the first blank where the first byte in memory
    // is the word's lowest; elsewhere byte by byte only.
    while (std::endian::native == std::endian::little && end - at >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, sizeof word);
        const std::uint64_t x = word ^ blanks;
        const std::uint64_t found = (x - low) & ~x & high;
        if (found != 0) return at + (std::countr_zero(found) >> 3);
        at += 8;
    }
    while (at != end && *at != ' ')
        ++at;
    return at;
}

// Whether the token is an integer written the one way its value is: an
// optional minus, then digits without a leading zero ("0" alone, not "-0"),
// at most 18 of them so that the value fits. Reads the value as it checks.
[[gnu::always_inline]] inline bool canonicalInteger(std::string_view token, std::int64_t& value) {
    const bool negative = !token.empty() && token.front() == '-';
    const std::string_view digits = token.substr(negative ? 1 : 0);
    if (digits.empty() || digits.size() > 18) return false;
    if (digits.front() == '0' && (digits.size() > 1 || negative)) return false;
    std::uint64_t magnitude = 0;
    for (const char c : digits) {
        const auto digit = static_cast<unsigned char>(c - '0');
        if (digit > 9) return false;
        magnitude = magnitude * 10 + digit;
    }
    value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

// Whether the token is such an integer, where the eight bytes from its first
// digit on may be read (they are in the line): up to eight digits are checked
// at once.
inline bool isCanonicalInteger(std::string_view token, const char* readableEnd) {
    const bool negative = !token.empty() && token.front() == '-';
    const std::string_view digits = token.substr(negative ? 1 : 0);
    const std::size_t count = digits.size();
    if (std::endian::native != std::endian::little || count == 0 || count > 8 || readableEnd - digits.data() < 8) {
        std::int64_t value = 0;
        return canonicalInteger(token, value);
    }
    if (digits.front() == '0' && (count > 1 || negative)) return false;
    std::uint64_t word = 0;
    std::memcpy(&word, digits.data(), sizeof word);
    // The digits to the top bytes (the bytes after them fall off).
    const unsigned shift = static_cast<unsigned>(8 - count) * 8;
    word <<= shift;
    const std::uint64_t high = 0xF0F0F0F0F0F0F0F0ULL << shift;
    const std::uint64_t zeros = 0x3030303030303030ULL << shift;  // "0" in each digit's byte
    // A digit's byte is 0x30 to 0x39: its high half is 3, and adding 6 keeps it 3.
    return (word & high) == zeros && ((word + (0x0606060606060606ULL << shift)) & high) == zeros;
}

// Whether a byte of the text is below 0x21 (a blank or a control byte): eight
// bytes at a time (a byte's high bit stays clear only for those; no carry
// crosses a byte), then byte by byte.
inline bool anyByteBelow21(std::string_view text) {
    const char* at = text.data();
    const char* const end = at + text.size();
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t high = 0x8080808080808080ULL;
    for (; end - at >= 8; at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, sizeof word);
        if ((((word & low7) + 0x5F5F5F5F5F5F5F5FULL) | word | ~high) != ~std::uint64_t{0}) return true;
    }
    for (; at != end; ++at) {
        if (static_cast<unsigned char>(*at) < 0x21) return true;
    }
    return false;
}

std::uint64_t zigzag(std::int64_t value) {
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

std::int64_t unzigzag(std::uint64_t value) {
    return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

}  // namespace

bool CommandLog::encode(std::string_view line, std::string& shape, std::string& values) const {
    shape.clear();
    values.clear();
    bool anyValue = false;
    const char* const end = line.data() + line.size();
    const char* start = line.data();
    const char* fixedStart = nullptr;  // the run of tokens that are no values, while there is one
    const auto endFixedRun = [&](const char* runEnd) {
        if (fixedStart == nullptr) return;
        if (!shape.empty()) shape.push_back(' ');
        shape.push_back(fixedToken);
        putVarint(shape, static_cast<std::size_t>(runEnd - fixedStart));
        shape.append(fixedStart, runEnd);
        fixedStart = nullptr;
    };
    const auto slot = [&](char kind, const char* tokenStart) {
        endFixedRun(tokenStart - 1);  // the blank before the value ends the run
        if (!shape.empty()) shape.push_back(' ');
        shape.push_back(kind);
        anyValue = true;
    };
    for (std::size_t tokens = 0;; ++tokens) {
        if (tokens == maxShapeTokens) return false;
        const char* const stop = blankOrEnd(start, end);
        const std::string_view token(start, static_cast<std::size_t>(stop - start));
        std::int64_t integer = 0;
        if (token.size() >= 2 && token.front() == '"' && token.back() == '"') {
            slot(quotedToken, start);
            putVarint(values, token.size() - 2);
            values.append(token.data() + 1, token.size() - 2);
        } else if (canonicalInteger(token, integer)) {
            slot(integerToken, start);
            putVarint(values, zigzag(integer));
        } else if (fixedStart == nullptr) {
            fixedStart = start;
        }
        if (stop == end) break;
        start = stop + 1;
    }
    endFixedRun(end);
    return anyValue;
}

namespace {

// Whether the line has the shape, its values found where the shape has its
// slots: calls `value(kind, token, end of the line)` for each, in order, while
// it returns true.
template <typename Value>
[[gnu::always_inline]] inline bool walkLike(std::string_view line, const std::string& shape, Value value) {
    const char* at = line.data();
    const char* const end = at + line.size();
    const char* const parts = shape.data();
    for (std::size_t s = 0; s < shape.size();) {
        if (s > 0) {
            if (at == end || *at != ' ') return false;
            ++at;
            ++s;  // the blank between two parts
        }
        const char kind = parts[s++];
        if (kind == fixedToken) {
            // The run's own bytes, followed by a blank or the end.
            const std::size_t length = takeVarint(shape, s);
            if (static_cast<std::size_t>(end - at) < length) return false;
            if (length > 8) {
                if (std::memcmp(at, parts + s, length) != 0) return false;
            } else {
                for (std::size_t i = 0; i < length; ++i) {
                    if (at[i] != parts[s + i]) return false;
                }
            }
            at += length;
            s += length;
            if (at != end && *at != ' ') return false;
            continue;
        }
        const char* const stop = blankOrEnd(at, end);
        const std::string_view token(at, static_cast<std::size_t>(stop - at));
        at = stop;
        if (!value(kind, token, end)) return false;
    }
    return at == end;
}

bool isQuotedValue(std::string_view token) { return token.size() >= 2 && token.front() == '"' && token.back() == '"'; }

}  // namespace

bool CommandLog::encodeAs(std::string_view line, const std::string& shape, std::string& values) {
    return walkLike(line, shape, [&](char kind, std::string_view token, const char*) {
        std::int64_t integer = 0;
        if (kind == integerToken) {
            if (!canonicalInteger(token, integer)) return false;
            putVarint(values, zigzag(integer));
        } else {
            if (!isQuotedValue(token)) return false;
            putVarint(values, token.size() - 2);
            values.append(token.data() + 1, token.size() - 2);
        }
        return true;
    });
}

bool CommandLog::valuesLike(std::string_view line, std::vector<std::string_view>& values) const {
    values.clear();
    if (lastShape >= shapes.size()) return false;
    const bool found = walkLike(line, shapes[lastShape], [&](char kind, std::string_view token, const char* end) {
        // An integer is digits; a text must hold no blank nor control byte.
        if (kind == integerToken ? !isCanonicalInteger(token, end) : !isQuotedValue(token) || anyByteBelow21(token))
            return false;
        values.push_back(token);
        return true;
    });
    if (!found) values.clear();
    return found;
}

std::span<const std::string_view> CommandLog::valuesOfLastLine() const {
    held.shape = noShape;
    if (!holdsLast || !valuesLike(lastLine, held.values)) return {};
    held.shape = lastShape;
    return held.values;
}

bool CommandLog::lastLineIs(std::size_t shape, const std::vector<std::string_view>& texts) const {
    // Found of that shape already: only its values need be the texts (an
    // integer as written, a text without its quotes).
    if (shape == held.shape && held.values.size() == texts.size()) {
        bool same = true;
        for (std::size_t k = 0; same && k < texts.size(); ++k) {
            const std::string_view value = held.values[k];
            same = (value.front() == '"' ? value.substr(1, value.size() - 2) : value) == texts[k];
        }
        if (same) return true;
    }
    return lineOf(lastLine, shapes[shape], texts);
}

std::int64_t CommandLog::shapeNumber(const std::string& shape) {
    const auto found = shapeNumbers.find(shape);
    if (found != shapeNumbers.end()) {
        lastShape = found->second;
        return found->second;
    }
    if (shapes.size() == maxShapes) return -1;
    shapes.push_back(shape);
    shapeNumbers.emplace(shape, static_cast<std::uint32_t>(shapes.size() - 1));
    lastShape = shapes.size() - 1;
    return static_cast<std::int64_t>(lastShape);
}

void CommandLog::append(std::string_view line) {
    if (holdsLast) {
        store(lastLine);
        holdsLast = false;
    }
    held.shape = noShape;
    lastLine.assign(line);
    holdsLast = true;
}

std::int64_t CommandLog::shapeOfLine(std::string_view line) {
    return encode(line, shapeBuffer, valueBuffer) ? shapeNumber(shapeBuffer) : -1;
}

void CommandLog::store(std::string_view line) {
    // The common case first: the shape of the line before, the entry written
    // as the line is read.
    entryBuffer.clear();
    if (lastShape < shapes.size()) {
        putVarint(entryBuffer, lastShape + 1);
        if (encodeAs(line, shapes[lastShape], entryBuffer)) return entries.append(entryBuffer);
        entryBuffer.clear();
    }
    std::int64_t number = -1;
    if (encode(line, shapeBuffer, valueBuffer)) number = shapeNumber(shapeBuffer);
    if (number < 0) {
        entryBuffer.push_back('\0');  // varint 0: the line as it is
        entryBuffer.append(line);
    } else {
        putVarint(entryBuffer, static_cast<std::uint64_t>(number) + 1);
        entryBuffer.append(valueBuffer);
    }
    entries.append(entryBuffer);
}

std::string_view CommandLog::at(std::size_t index) const {
    if (holdsLast && index == entries.size()) return lastLine;
    const std::string_view entry = entries.at(index);
    if (entry.empty()) {
        const RowRun* run = runOf(index);
        return run ? rebuild(*run, index) : std::string_view{};
    }
    std::size_t at = 0;
    const std::uint64_t tag = takeVarint(entry, at);
    if (tag == 0 || tag > shapes.size()) return entry.substr(at);
    return rebuild(shapes[tag - 1], entry, at);
}

namespace {

// Calls fixed(blankBefore, bytes) for each run of tokens that are no values
// and slot(blankBefore, kind) for each value's slot, in order, while they
// return true; whether all of them did.
template <typename Fixed, typename Slot>
bool forEachPart(const std::string& shape, Fixed fixed, Slot slot) {
    for (std::size_t s = 0; s < shape.size();) {
        const bool blankBefore = s > 0;
        if (blankBefore) ++s;
        const char kind = shape[s++];
        if (kind == fixedToken) {
            const std::size_t length = takeVarint(shape, s);
            if (!fixed(blankBefore, std::string_view(shape).substr(s, length))) return false;
            s += length;
        } else if (!slot(blankBefore, kind)) {
            return false;
        }
    }
    return true;
}

// The next value of an entry, read from `at` on: an integer's digits (in
// `digits`) or a text without its quotes.
std::string_view takeValue(char kind, std::string_view entry, std::size_t& at, char (&digits)[24]) {
    if (kind == integerToken) {
        const auto written = std::to_chars(digits, digits + sizeof digits, unzigzag(takeVarint(entry, at)));
        return {digits, static_cast<std::size_t>(written.ptr - digits)};
    }
    const std::size_t length = takeVarint(entry, at);
    const std::string_view text = entry.substr(std::min(at, entry.size()), length);
    at += length;
    return text;
}

}  // namespace

template <typename ValueOf>
std::string_view CommandLog::rebuildWith(const std::string& shape, ValueOf valueOf) const {
    rebuilt.clear();
    forEachPart(
        shape,
        [&](bool blankBefore, std::string_view bytes) {
            if (blankBefore) rebuilt.push_back(' ');
            rebuilt.append(bytes);
            return true;
        },
        [&](bool blankBefore, char kind) {
            if (blankBefore) rebuilt.push_back(' ');
            if (kind == quotedToken) rebuilt.push_back('"');
            rebuilt.append(valueOf(kind));
            if (kind == quotedToken) rebuilt.push_back('"');
            return true;
        });
    return rebuilt;
}

std::string_view CommandLog::rebuild(const std::string& shape, std::string_view entry, std::size_t at) const {
    char digits[24];
    return rebuildWith(shape, [&](char kind) { return takeValue(kind, entry, at, digits); });
}

std::string_view CommandLog::rebuild(const RowRun& run, std::size_t line) const {
    // The cells are the values' texts: an integer as written, a text without its quotes.
    const std::size_t text = run.firstText + (line - run.firstLine);
    std::size_t column = 0;
    return rebuildWith(shapes[run.shape], [&](char) { return run.columns[column++].at(text); });
}

const CommandLog::RowRun* CommandLog::runOf(std::size_t line) const {
    const auto after = std::upper_bound(runs.begin(), runs.end(), line,
                                        [](std::size_t l, const RowRun& run) { return l < run.firstLine; });
    if (after == runs.begin()) return nullptr;
    const RowRun& run = *(after - 1);
    return line < run.firstLine + run.lineCount ? &run : nullptr;
}

void CommandLog::truncate(std::size_t count) noexcept {
    if (holdsLast && count <= entries.size()) holdsLast = false;
    held.shape = noShape;
    entries.truncate(count);
    while (!runs.empty() && runs.back().firstLine >= count)
        runs.pop_back();
    if (!runs.empty() && runs.back().firstLine + runs.back().lineCount > count)
        runs.back().lineCount = count - runs.back().firstLine;
}

bool CommandLog::lineOf(std::string_view line, const std::string& shape, const std::vector<std::string_view>& texts) {
    const char* at = line.data();
    const char* const end = at + line.size();
    std::size_t column = 0;
    const auto take = [&](std::string_view bytes) {
        if (static_cast<std::size_t>(end - at) < bytes.size()) return false;
        if (bytes.size() > 8) {
            if (std::memcmp(at, bytes.data(), bytes.size()) != 0) return false;
        } else {
            // Cells are mostly short: a call costs more than the bytes.
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                if (at[i] != bytes[i]) return false;
            }
        }
        at += bytes.size();
        return true;
    };
    const auto takeChar = [&](char c) {
        if (at == end || *at != c) return false;
        ++at;
        return true;
    };
    return forEachPart(
               shape,
               [&](bool blankBefore, std::string_view bytes) { return (!blankBefore || takeChar(' ')) && take(bytes); },
               [&](bool blankBefore, char kind) {
                   if (blankBefore && !takeChar(' ')) return false;
                   if (column == texts.size()) return false;
                   const bool quoted = kind == quotedToken;
                   return (!quoted || takeChar('"')) && take(texts[column++]) && (!quoted || takeChar('"'));
               }) &&
           column == texts.size() && at == end;
}

bool CommandLog::referLastLineTo(std::span<TextColumn* const> columns, std::size_t row) {
    if (!holdsLast || columns.empty()) return false;
    const std::size_t line = entries.size();
    rowTexts.clear();
    for (const TextColumn* column : columns) {
        if (row >= column->size()) return false;
        rowTexts.push_back(column->at(row));
    }
    // The common case: the line after the last run's, of its shape, its row the
    // next cell of the same segments. Shared through the run's handles, so
    // nothing is allocated but the entry.
    RowRun* const last = runs.empty() ? nullptr : &runs.back();
    bool continues = last && last->firstLine + last->lineCount == line && last->columns.size() == columns.size() &&
                     lastLineIs(last->shape, rowTexts);
    for (std::size_t k = 0; continues && k < columns.size(); ++k)
        continues = columns[k]->shareWith(row, last->columns[k]) == last->firstText + last->lineCount;
    if (continues) {
        entries.append({});
        holdsLast = false;
        ++last->lineCount;
        return true;
    }
    // A new run, of the shape of the line before or of the line's own.
    std::int64_t shape = -1;
    if (lastShape < shapes.size() && lastLineIs(lastShape, rowTexts)) {
        shape = static_cast<std::int64_t>(lastShape);
    } else {
        shape = shapeOfLine(lastLine);
        if (shape < 0 || !lastLineIs(static_cast<std::size_t>(shape), rowTexts)) return false;
    }
    std::vector<TextColumn::SharedTexts> shared;
    shared.reserve(columns.size());
    std::size_t local = 0;
    for (TextColumn* column : columns) {
        const std::optional<TextColumn::SharedText> text = column->share(row);
        if (!text || (!shared.empty() && text->local != local)) return false;
        local = text->local;
        shared.push_back(text->texts);
    }
    runs.reserve(runs.size() + 1);  // room first: once the entry is in, nothing can fail
    entries.append({});
    holdsLast = false;
    runs.push_back(RowRun{line, 1, static_cast<std::size_t>(shape), local, std::move(shared)});
    lastShape = static_cast<std::size_t>(shape);
    return true;
}

std::size_t CommandLog::referredLines() const {
    std::size_t lines = 0;
    for (const RowRun& run : runs)
        lines += run.lineCount;
    return lines;
}
