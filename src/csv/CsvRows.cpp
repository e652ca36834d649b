/*
 * Runs a file through libcsv and adds what the parser does not report, the line on which each
 * field begins. readRecords() cuts every block into pieces that end at a line end and feeds them
 * one by one; the callbacks collect fields in a Reading, which passes each finished record on. The
 * line counter moves between pieces, so during a callback it names the line being parsed. Finally
 * csv_fini() delivers a last record that has no line end.
 */
#include "csv/CsvRows.h"

#include <csv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace csvconv {

namespace {

// RFC 4180 keeps spaces: no character is trimmed from unquoted fields.
int noSpace(unsigned char) { return 0; }

// The parser's state between libcsv's callbacks, and where in the file it is.
struct Reading {
    const std::string& file;
    const std::function<void(const Record&)>& onRecord;
    Record record;
    std::size_t line = 1;         // the line being fed to the parser
    std::size_t recordStart = 0;  // line of the record being read; 0 between records
    // A field is reported once the delimiter or line end after it is parsed, so the current line
    // is then the one it ended on.
    std::size_t lastFieldEnd = 0;

    std::size_t nextFieldStart() const { return record.size == 0 ? recordStart : lastFieldEnd; }

    void field(const char* data, std::size_t length) {
        // The slots outlive the record, so their memory is reused and the vectors grow only for a
        // wider record than before.
        if (record.fields.size() == record.size) {
            record.fields.emplace_back();
            record.lines.push_back(0);
        }
        record.fields[record.size].assign(data, length);
        // Must come before the size and lastFieldEnd change, since nextFieldStart() reads both.
        record.lines[record.size] = nextFieldStart();
        ++record.size;
        lastFieldEnd = line;
    }

    void endRecord() {
        // The receiver gets a reference to storage that the next record overwrites, so it must
        // copy what it keeps.
        if (record.size > 0) onRecord(record);
        record.size = 0;
        recordStart = 0;
    }
};

void onField(void* data, std::size_t length, void* state) {
    static_cast<Reading*>(state)->field(static_cast<const char*>(data), length);
}

void onRecordEnd(int, void* state) { static_cast<Reading*>(state)->endRecord(); }

struct ParserFree {
    void operator()(csv_parser* parser) const {
        // csv_free() releases the parser's internal buffer but not the structure, which was made
        // with new.
        csv_free(parser);
        delete parser;
    }
};

struct FileClose {
    void operator()(std::FILE* file) const {
        // Standard input was not opened here, so it stays open.
        if (file != stdin) std::fclose(file);
    }
};

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

// The first LF or CR in [from, to), or `to`; `returns` tells whether the
// range may hold a CR (most files hold none, and are not searched for one).
const char* lineEnd(const char* from, const char* to, bool returns) {
    const auto* feed = static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(to - from)));
    // A CR matters only before the first LF, so the second search stops there.
    const char* const limit = feed ? feed : to;
    if (!returns) return limit;
    const auto* ret = static_cast<const char*>(std::memchr(from, '\r', static_cast<std::size_t>(limit - from)));
    return ret ? ret : limit;
}

}  // namespace

std::string inputLabel(const std::string& file) { return file == "-" ? "standard input" : file; }

void readRecords(const std::string& name, char delimiter, const std::function<void(const Record&)>& onRecord) {
    const std::string file = inputLabel(name);
    const std::unique_ptr<std::FILE, FileClose> in(name == "-" ? stdin : std::fopen(name.c_str(), "rb"));
    if (!in) throw DataError(file, 0, 0, std::string("cannot be read: ") + std::strerror(errno));
    const std::unique_ptr<csv_parser, ParserFree> parser(new csv_parser);
    // The strict flags turn a stray quote into a parse error, and a quoted field left open at the
    // end into a failure of csv_fini().
    if (csv_init(parser.get(), CSV_STRICT | CSV_STRICT_FINI) != 0) throw std::bad_alloc();
    csv_set_delim(parser.get(), static_cast<unsigned char>(delimiter));
    csv_set_space_func(parser.get(), noSpace);

    Reading reading{file, onRecord, {}, 1, 0, 0};
    const auto malformed = [&](std::size_t line) {
        // The size counts finished fields, so the broken one is the next.
        const std::size_t column = reading.record.size + 1;
        throw DataError(file, line, column,
                        "malformed CSV: a double quote inside an unquoted field, or text after a closing quote");
    };

    // Fed one line at a time, so that the parser's callbacks know the line.
    std::vector<char> buffer(1 << 16);
    bool first = true;
    bool afterCarriageReturn = false;
    std::size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), in.get())) > 0) {
        const char* p = buffer.data();
        const char* const end = p + got;
        if (first && got >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
        first = false;
        const bool returns = std::memchr(p, '\r', static_cast<std::size_t>(end - p)) != nullptr;
        while (p != end) {
            if (afterCarriageReturn && *p != '\n') ++reading.line;  // a lone CR ended the line
            afterCarriageReturn = false;
            // Set before parsing, because the callbacks read it; line-end bytes between records do
            // not start one.
            if (reading.recordStart == 0 && !isLineEnd(*p)) reading.recordStart = reading.line;
            const char* stop = lineEnd(p, end, returns);
            // The piece includes its line end. Without one, the line goes on in the next block and
            // the count stays.
            if (stop != end) ++stop;
            const std::size_t length = static_cast<std::size_t>(stop - p);
            // A short count means that the parser stopped, either on malformed text or because its
            // buffer could not grow.
            if (csv_parse(parser.get(), p, length, onField, onRecordEnd, &reading) != length) {
                if (csv_error(parser.get()) == CSV_EPARSE) malformed(reading.line);
                throw std::bad_alloc();
            }
            if (stop[-1] == '\n') ++reading.line;
            if (stop[-1] == '\r') afterCarriageReturn = true;
            p = stop;
        }
    }
    // fread() returns 0 for an error as well as for the end of the file.
    if (std::ferror(in.get())) throw DataError(file, 0, 0, std::string("cannot be read: ") + std::strerror(errno));
    // Taken before csv_fini(), whose callbacks can end the record and reset this state. The
    // message thus names the line where the open field began, not the last line of the file.
    const std::size_t openField = reading.nextFieldStart();
    if (csv_fini(parser.get(), onField, onRecordEnd, &reading) != 0) {
        throw DataError(file, openField, reading.record.size + 1, "malformed CSV: a quoted field is not closed");
    }
}

}  // namespace csvconv
