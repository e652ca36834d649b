#include "storage/CommandLog.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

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

// The same, where the eight bytes from the first digit on may be read (they
// are in the line): up to eight digits are checked and read at once.
[[gnu::always_inline]] inline bool canonicalInteger(std::string_view token, const char* readableEnd,
                                                    std::int64_t& value) {
    const bool negative = !token.empty() && token.front() == '-';
    const std::string_view digits = token.substr(negative ? 1 : 0);
    const std::size_t count = digits.size();
    if (std::endian::native != std::endian::little || count == 0 || count > 8 || readableEnd - digits.data() < 8)
        return canonicalInteger(token, value);
    if (digits.front() == '0' && (count > 1 || negative)) return false;
    std::uint64_t word = 0;
    std::memcpy(&word, digits.data(), sizeof word);
    // The digits to the top bytes, zero bytes (leading zeros) below them.
    const unsigned shift = static_cast<unsigned>(8 - count) * 8;
    word <<= shift;
    const std::uint64_t high = 0xF0F0F0F0F0F0F0F0ULL << shift;
    const std::uint64_t zeros = 0x3030303030303030ULL << shift;  // "0" in each digit's byte
    // A digit's byte is 0x30 to 0x39: its high half is 3, and adding 6 keeps it 3.
    if ((word & high) != zeros || ((word + (0x0606060606060606ULL << shift)) & high) != zeros) return false;
    // Pairs of digits, then fours, then all eight.
    word = ((word & 0x0F0F0F0F0F0F0F0FULL) * 2561) >> 8;
    word = ((word & 0x00FF00FF00FF00FFULL) * 6553601) >> 16;
    word = ((word & 0x0000FFFF0000FFFFULL) * 42949672960001ULL) >> 32;
    value = negative ? -static_cast<std::int64_t>(word) : static_cast<std::int64_t>(word);
    return true;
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

[[gnu::always_inline]] inline char* writeVarint(char* out, std::uint64_t value) {
    while (value >= 0x80) {
        *out++ = static_cast<char>(value | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<char>(value);
    return out;
}

inline std::uint64_t eightBytes(const char* at) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// Whether the line's bytes from `at` on begin with the run of the part, read
// from the shape's bytes; at least part.length bytes are left.
template <typename Part>
[[gnu::always_inline]] inline bool startsWithRun(const char* at, const char* end, const Part& part, const char* shape) {
    const char* const run = shape + part.offset;
    if (part.length > 8) {
        // Eight bytes at a time, the last eight overlapping the ones before.
        for (std::size_t i = 0; i + 8 < part.length; i += 8) {
            if (eightBytes(at + i) != eightBytes(run + i)) return false;
        }
        return eightBytes(at + part.length - 8) == eightBytes(run + part.length - 8);
    }
    if (end - at >= 8) return (eightBytes(at) & part.headMask) == part.head;
    return std::memcmp(at, run, part.length) == 0;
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
        const std::uint64_t word = eightBytes(at);
        if ((((word & low7) + 0x5F5F5F5F5F5F5F5FULL) | word | ~high) != ~std::uint64_t{0}) return true;
    }
    for (; at != end; ++at) {
        if (static_cast<unsigned char>(*at) < 0x21) return true;
    }
    return false;
}

// Writes the values of the line to `out`, which moves past them, if the line
// has the shape of those parts (read from the shape's bytes), and their
// tokens' views to `found`, with `plain` false when one holds a byte below
// 0x21. `valueEnd(at)` is the end of the token that starts at `at` (a token
// ends at a blank or at the end of the line), or null when that is not known
// to be one.
template <typename Part, typename ValueEnd>
[[gnu::always_inline]] inline bool encodeLike(std::string_view line, const std::vector<Part>& parts, const char* shape,
                                              char*& out, std::vector<std::string_view>& found, bool& plain,
                                              ValueEnd valueEnd) {
    const char* at = line.data();
    const char* const end = at + line.size();
    bool first = true;
    for (const Part& part : parts) {
        if (!first) {
            if (at == end || *at != ' ') return false;
            ++at;  // the blank between two parts
        }
        first = false;
        if (part.kind == fixedToken) {
            // The run's own bytes, followed by a blank or the end.
            if (static_cast<std::size_t>(end - at) < part.length || !startsWithRun(at, end, part, shape)) return false;
            at += part.length;
            if (at != end && *at != ' ') return false;
            continue;
        }
        const char* const stop = valueEnd(at);
        if (stop == nullptr) return false;
        const std::string_view token(at, static_cast<std::size_t>(stop - at));
        at = stop;
        found.push_back(token);
        std::int64_t integer = 0;
        if (part.kind == integerToken) {
            if (!canonicalInteger(token, end, integer)) return false;
            out = writeVarint(out, zigzag(integer));
        } else {
            if (token.size() < 2 || token.front() != '"' || token.back() != '"') return false;
            if (plain && anyByteBelow21(token)) plain = false;
            out = writeVarint(out, token.size() - 2);
            std::memcpy(out, token.data() + 1, token.size() - 2);
            out += token.size() - 2;
        }
    }
    return at == end;
}

}  // namespace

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

const std::vector<CommandLog::Part>& CommandLog::lastParts() {
    if (partsOf == lastShape) return parts;
    const std::string& shape = shapes[lastShape];
    std::vector<Part> read;
    for (std::size_t s = 0; s < shape.size();) {
        if (s > 0) ++s;  // the blank between two parts
        Part part;
        part.kind = shape[s++];
        if (part.kind == fixedToken) {
            part.length = takeVarint(shape, s);
            part.offset = s;
            const std::size_t headBytes = std::min<std::size_t>(part.length, 8);
            std::memcpy(&part.head, shape.data() + s, headBytes);
            std::memset(&part.headMask, 0xff, headBytes);
            s += part.length;
        }
        read.push_back(part);
    }
    parts = std::move(read);
    partsOf = lastShape;
    return parts;
}

namespace {

// The most bytes the entry of a line of that many bytes takes when it is kept
// as values: its shape's number, then each value in at most its token's bytes,
// but for a quoted text of 16 KiB or more, whose length takes up to 8 bytes
// more than its two quotes.
std::size_t entryBound(std::size_t lineSize) { return 10 + lineSize + 8 * (lineSize / 16384 + 1); }

}  // namespace

void CommandLog::append(std::string_view line) {
    // The common case first: the shape of the line before, the entry written
    // in place as the line is read.
    repeatValues.clear();
    if (lastShape < shapes.size()) {
        char* out = writeVarint(entries.room(entryBound(line.size())), lastShape + 1);
        const char* const end = line.data() + line.size();
        bool plain = true;
        if (encodeLike(line, lastParts(), shapes[lastShape].data(), out, repeatValues, plain,
                       [end](const char* at) { return blankOrEnd(at, end); })) {
            entries.commit(out);
            if (!plain) repeatValues.clear();
            return;
        }
        repeatValues.clear();
    }
    appendNewShape(line);
}

void CommandLog::append(std::string_view line, std::span<const std::string_view> tokens) {
    repeatValues.clear();
    if (lastShape < shapes.size()) {
        char* out = writeVarint(entries.room(entryBound(line.size())), lastShape + 1);
        // The tokens are in order: the next value's is the first token not
        // before it.
        std::size_t next = 0;
        const auto valueEnd = [&](const char* at) -> const char* {
            while (next < tokens.size() && tokens[next].data() < at)
                ++next;
            if (next == tokens.size() || tokens[next].data() != at) return nullptr;
            return at + tokens[next++].size();
        };
        bool plain = true;
        if (encodeLike(line, lastParts(), shapes[lastShape].data(), out, repeatValues, plain, valueEnd)) {
            entries.commit(out);
            if (!plain) repeatValues.clear();
            return;
        }
        repeatValues.clear();
    }
    appendNewShape(line);
}

void CommandLog::appendNewShape(std::string_view line) {
    entryBuffer.clear();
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
    const std::string_view entry = entries.at(index);
    std::size_t at = 0;
    const std::uint64_t tag = takeVarint(entry, at);
    if (tag == 0 || tag > shapes.size()) return entry.substr(at);
    const std::string& shape = shapes[tag - 1];
    rebuilt.clear();
    for (std::size_t s = 0; s < shape.size();) {
        if (s > 0) rebuilt.push_back(shape[s++]);  // the blank between two parts
        const char kind = shape[s++];
        if (kind == fixedToken) {
            const std::size_t length = takeVarint(shape, s);
            rebuilt.append(shape, s, length);
            s += length;
        } else if (kind == integerToken) {
            char digits[24];
            const auto written = std::to_chars(digits, digits + sizeof digits, unzigzag(takeVarint(entry, at)));
            rebuilt.append(digits, written.ptr);
        } else {
            const std::size_t length = takeVarint(entry, at);
            rebuilt.push_back('"');
            rebuilt.append(entry.substr(at, length));
            rebuilt.push_back('"');
            at += length;
        }
    }
    return rebuilt;
}

CommandLog::Entries::Block::Block(const Block& other)
    : bytes(std::make_unique_for_overwrite<char[]>(other.capacity)),
      capacity(other.capacity),
      used(other.used),
      count(other.count),
      first(other.first) {
    // The entries at the front and the stored ends at the back.
    const std::size_t endBytes = count == 0 ? 0 : 2 * (count - 1);
    std::memcpy(bytes.get(), other.bytes.get(), used);
    std::memcpy(bytes.get() + capacity - endBytes, other.bytes.get() + capacity - endBytes, endBytes);
}

CommandLog::Entries::Block& CommandLog::Entries::Block::operator=(const Block& other) {
    if (this != &other) *this = Block(other);
    return *this;
}

std::size_t CommandLog::Entries::Block::storedEnd(std::size_t local) const {
    std::uint16_t end = 0;
    std::memcpy(&end, bytes.get() + capacity - 2 * (local + 1), sizeof end);
    return end;
}

std::string_view CommandLog::Entries::Block::entry(std::size_t local) const {
    const std::size_t from = local == 0 ? 0 : storedEnd(local - 1);
    const std::size_t to = local + 1 == count ? used : storedEnd(local);
    return std::string_view(bytes.get() + from, to - from);
}

bool CommandLog::Entries::Block::fits(std::size_t entryBytes) const {
    // Adding an entry stores the end of the one before it.
    return capacity <= blockBytes && entryBytes <= capacity && used + entryBytes + 2 * count <= capacity;
}

void CommandLog::Entries::startBlock(std::size_t capacity) {
    // An empty block left by an entry not committed is replaced.
    if (!blocks.empty() && blocks.back().count == 0) blocks.pop_back();
    Block block;
    block.bytes = std::make_unique_for_overwrite<char[]>(capacity);
    block.capacity = capacity;
    block.first = total;
    blocks.push_back(std::move(block));
}

char* CommandLog::Entries::room(std::size_t bytes) {
    if (blocks.empty() || !blocks.back().fits(bytes)) {
        Block* const last = blocks.empty() ? nullptr : &blocks.back();
        const std::size_t needed = last == nullptr ? bytes : last->used + bytes + 2 * last->count;
        if (last != nullptr && last->capacity < blockBytes && needed <= blockBytes) {
            // The first block grows, its entries at the front and its ends at
            // the back of the new bytes.
            const std::size_t capacity = std::min(blockBytes, std::max(2 * last->capacity, needed));
            auto grown = std::make_unique_for_overwrite<char[]>(capacity);
            const std::size_t endBytes = last->count == 0 ? 0 : 2 * (last->count - 1);
            std::memcpy(grown.get(), last->bytes.get(), last->used);
            std::memcpy(grown.get() + capacity - endBytes, last->bytes.get() + last->capacity - endBytes, endBytes);
            last->bytes = std::move(grown);
            last->capacity = capacity;
        } else {
            startBlock(std::max(bytes, blocks.empty() ? firstBlockBytes : blockBytes));
        }
    }
    Block& block = blocks.back();
    return block.bytes.get() + block.used;
}

void CommandLog::Entries::commit(const char* entryEnd) {
    Block& block = blocks.back();
    if (block.count > 0) {
        const auto end = static_cast<std::uint16_t>(block.used);
        std::memcpy(block.bytes.get() + block.capacity - 2 * block.count, &end, sizeof end);
    }
    block.used = static_cast<std::size_t>(entryEnd - block.bytes.get());
    ++block.count;
    ++total;
}

void CommandLog::Entries::append(std::string_view entry) {
    char* const at = room(entry.size());
    std::memcpy(at, entry.data(), entry.size());
    commit(at + entry.size());
}

const CommandLog::Entries::Block& CommandLog::Entries::blockOf(std::size_t index) const {
    const auto holds = [&](std::size_t b) { return index - blocks[b].first < blocks[b].count; };
    if (lastFound < blocks.size() && holds(lastFound)) return blocks[lastFound];
    if (lastFound + 1 < blocks.size() && holds(lastFound + 1)) return blocks[++lastFound];
    // The last block whose first entry is at or before the index.
    const auto after = std::upper_bound(blocks.begin(), blocks.end(), index,
                                        [](std::size_t i, const Block& block) { return i < block.first; });
    lastFound = static_cast<std::size_t>(after - blocks.begin()) - 1;
    return blocks[lastFound];
}

std::string_view CommandLog::Entries::at(std::size_t index) const {
    if (index >= total) return {};
    const Block& block = blockOf(index);
    return block.entry(index - block.first);
}

void CommandLog::Entries::truncate(std::size_t count) noexcept {
    if (count >= total) return;
    while (!blocks.empty() && blocks.back().first >= count)
        blocks.pop_back();
    if (!blocks.empty()) {
        Block& block = blocks.back();
        const std::size_t keep = count - block.first;
        if (keep < block.count) {
            block.used = block.storedEnd(keep - 1);
            block.count = keep;
        }
    }
    total = count;
}
