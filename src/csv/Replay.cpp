// Everything the converter takes from the console's library is in this file:
// OPEN's replay, the silencing of its console output, the Flow of a line that
// would end the console's run, and lookups by relation name.
#include "csv/Replay.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <streambuf>

#include "csv/CsvRows.h"
#include "engine/DBEngine.h"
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

}  // namespace

struct ReplayedDatabase::Engine {
    DBEngine engine;
};

ReplayedDatabase::ReplayedDatabase(const std::string& file) : engine(std::make_unique<Engine>()) {
    if (!std::ifstream(file, std::ios::binary) || std::filesystem::is_directory(file))
        throw DataError(file, 0, 0, "cannot be read");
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
