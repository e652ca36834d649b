// Everything the converter takes from the console's library is in this file:
// OPEN's replay, the check that the replay writes nothing, the silencing of
// its console output, the Flow of a line that would end the console's run, and
// lookups by relation name.
#include "csv/Replay.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <istream>
#include <set>
#include <streambuf>

#include "common/LineInput.h"
#include "common/RegularFile.h"
#include "csv/CsvRows.h"
#include "engine/DBEngine.h"
#include "engine/DatabaseFiles.h"
#include "parser/Parser.h"

namespace csvconv {

namespace {

// Keeps what the console said for the statement being replayed: the lines after
// the last statement header, so a stop can say why.
class StatementOutput : public std::streambuf {
public:
    std::string text() const { return said.empty() || current.empty() ? said + current : said + ' ' + current; }

protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        const char* p = text;
        const char* const end = text + count;
        while (p != end) {
            const auto* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            const char* const stop = lineEnd ? lineEnd : end;
            current.append(
                p, std::min<std::size_t>(static_cast<std::size_t>(stop - p), kept - std::min(kept, current.size())));
            if (!lineEnd) break;
            endLine();
            p = lineEnd + 1;
        }
        return count;
    }
    int overflow(int c) override {
        if (c == traits_type::eof()) return 0;
        const char byte = static_cast<char>(c);
        xsputn(&byte, 1);
        return c;
    }

private:
    static constexpr std::size_t kept = 300;

    void endLine() {
        if (current.starts_with("Command: ") || current == "Passing query to dbEngine.") {
            said.clear();
        } else if (!current.empty() && said.size() < kept) {
            said += said.empty() ? current : " " + current;
        }
        current.clear();
    }

    std::string current;
    std::string said;
};

// Sends the console's output to the sink for as long as it lives.
class QuietConsole {
public:
    explicit QuietConsole(std::streambuf* sink) : saved(std::cout.rdbuf(sink)) {}
    ~QuietConsole() { std::cout.rdbuf(saved); }
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;

private:
    std::streambuf* saved;
};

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
    if (regularfile::Input(file).failed()) throw DataError(file, 0, 0, "cannot be read");
    std::error_code error;
    std::set<fs::path> seen;
    checkWritesNothing(file, fs::weakly_canonical(file, error).parent_path(), seen, 1);
    StatementOutput said;
    Flow end = Flow::carryOn;
    {
        const QuietConsole quiet(&said);
        // OPEN as the console runs it, given the name that OPEN adds .txt to.
        end = dispatch({"OPEN", file.substr(0, file.size() - 4), ";"}, engine->engine);
    }
    if (end != Flow::carryOn) {
        // Each replayed line is logged before it runs: the log's size is the line.
        throw DataError(file, engine->engine.commandLog().size(), 0,
                        "this line ends the console's run (status " + std::to_string(exitStatus(end)) + ": \"" +
                            said.text() + "\"), so reldb cannot open the database");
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
    return view;
}

}  // namespace csvconv
