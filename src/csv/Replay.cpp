// Everything the converter takes from the console's library is in this file:
// the check that a replay writes nothing, the quiet replay of a database file
// (parser/Session.h), the line that would end the console's run, and lookups
// by relation name.
#include "csv/Replay.h"

#include <cstring>
#include <filesystem>
#include <istream>
#include <set>
#include <vector>

#include "common/LineInput.h"
#include "common/RegularFile.h"
#include "csv/CsvRows.h"
#include "engine/DBEngine.h"
#include "engine/ReplayLog.h"
#include "parser/Parser.h"
#include "parser/Session.h"

namespace csvconv {

namespace {

namespace fs = std::filesystem;

// The first token of a line the dispatcher runs, when it is SAVE or OPEN: the
// statements that touch files. A cheap look at the line's start comes first.
bool touchesFiles(const std::string& line, TokenList& tokens) {
    const std::size_t start = line.find_first_not_of(" \t\n\v\f\r");
    if (start == std::string::npos || (line.compare(start, 4, "SAVE") != 0 && line.compare(start, 4, "OPEN") != 0))
        return false;
    tokenizeInto(line, tokens);
    return tokens.size() >= 2 && tokens.back() == ";" && (tokens.front() == "SAVE" || tokens.front() == "OPEN");
}

// Whether a line of the file may begin, after white space, with SAVE or OPEN:
// a look at the first bytes of each line, read in blocks, so that the line by
// line check below runs only for the files that may need it (a database that
// SAVE wrote begins its lines with CREATE, INSERT or a relation's name).
bool mayTouchFiles(const std::string& file) {
    regularfile::Input bytes(file);
    if (bytes.failed()) return false;
    std::vector<char> block(std::size_t{1} << 16);
    char start[4];         // the first bytes of the line after its white space
    std::size_t held = 0;  // how many of them are read
    bool inStart = true;   // the line's start is being read
    while (true) {
        const std::streamsize got = bytes.sgetn(block.data(), static_cast<std::streamsize>(block.size()));
        if (got <= 0) return false;
        const char* at = block.data();
        const char* const end = at + got;
        while (at != end) {
            if (inStart) {
                const char c = *at++;
                if (c == '\n') {
                    held = 0;
                } else if (held > 0 || (c != ' ' && (c < '\t' || c > '\r'))) {
                    start[held++] = c;
                    if (held == sizeof start) {
                        if (std::memcmp(start, "SAVE", 4) == 0 || std::memcmp(start, "OPEN", 4) == 0) return true;
                        held = 0;
                        inStart = false;
                    }
                }
                continue;
            }
            const auto* feed = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
            if (!feed) break;
            at = feed + 1;
            inStart = true;
        }
    }
}

bool inside(const fs::path& file, const fs::path& folder) {
    const fs::path relative = file.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

// Export writes nothing but its CSV files: a database whose replay would run a
// SAVE, or OPEN a file outside the database's folder, is refused before any of
// its lines runs. The files it opens inside the folder are read the same way.
void checkWritesNothing(const std::string& file, const fs::path& folder, std::set<fs::path>& seen, std::size_t depth) {
    std::error_code error;
    // Past the depth that replays may nest, OPEN is refused and nothing runs.
    if (depth > dbfile::maxReplayDepth || !seen.insert(fs::weakly_canonical(file, error)).second) return;
    if (!mayTouchFiles(file)) return;
    regularfile::Input bytes(file);
    if (bytes.failed()) return;  // OPEN replays nothing of it
    std::istream in(&bytes);
    std::string line;
    TokenList tokens;
    std::size_t number = 0;
    while (lineinput::readLine(in, line).read != lineinput::Read::end) {
        ++number;
        if (!touchesFiles(line, tokens)) continue;
        if (tokens.front() == "SAVE")
            throw DataError(file, number, 0,
                            "this line is a SAVE, which would write a file, so the database cannot be exported");
        const std::string opened = dbfile::fileName(tokens[1]);
        const fs::path resolved = fs::weakly_canonical(opened, error);
        if (error || !inside(resolved, folder))
            throw DataError(file, number, 0,
                            "this line opens " + opened +
                                ", which is outside the database's folder, so the database cannot be exported");
        checkWritesNothing(opened, folder, seen, depth + 1);
    }
}

}  // namespace

struct ReplayedDatabase::Engine {
    DBEngine engine;
};

ReplayedDatabase::ReplayedDatabase(const std::string& file) : engine(std::make_unique<Engine>()) {
    std::error_code error;
    std::set<fs::path> seen;
    checkWritesNothing(file, fs::weakly_canonical(file, error).parent_path(), seen, 1);
    const QuietReplay replayed = replayQuietly(file, engine->engine);
    if (replayed.status.failed()) throw DataError(file, 0, 0, "cannot be read");
    if (replayed.flow != Flow::carryOn) {
        throw DataError(file, replayed.line, 0,
                        "this line ends the console's run (status " + std::to_string(exitStatus(replayed.flow)) +
                            ": \"" + replayed.said + "\"), so reldb cannot open the database");
    }
}

ReplayedDatabase::~ReplayedDatabase() = default;

std::vector<std::string> ReplayedDatabase::relationNames() const {
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const Relation& relation : engine->engine.getRelations()) {
        if (seen.insert(relation.getTableName()).second) names.push_back(relation.getTableName());
    }
    return names;
}

bool ReplayedDatabase::has(const std::string& name) const { return engine->engine.isRelation(name); }

TableView ReplayedDatabase::table(const std::string& name) const {
    const Relation* relation = engine->engine.findTable(name);
    TableView view;
    for (const Attribute& attribute : relation->getAttributes())
        view.header.push_back(attribute.getName());
    view.rows = relation->rowCount();
    view.cell = [relation](std::size_t row, std::size_t column) { return relation->getAttributes()[column].cell(row); };
    view.cells = [relation](std::size_t column, std::size_t first, std::span<std::string_view> cells) {
        const Attribute& attribute = relation->getAttributes()[column];
        for (std::size_t i = 0; i < cells.size(); ++i)
            cells[i] = attribute.cell(first + i);
    };
    return view;
}

}  // namespace csvconv
