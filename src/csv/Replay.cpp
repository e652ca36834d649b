// Everything the converter takes from the console's library is in this file:
// OPEN's replay, the silencing of its console output, the catching of a stop
// that ends the console's run, and lookups by relation name.
#include "csv/Replay.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <streambuf>

#include "common/Console.h"
#include "csv/CsvRows.h"
#include "engine/DBEngine.h"
#include "parser/Parser.h"

namespace csvconv {

namespace {

// Keeps what the console said for the statement being replayed: the lines after
// the last statement header, so a stop can say why.
class StatementOutput : public std::streambuf {
public:
    std::string text() const { return said_.empty() || current_.empty() ? said_ + current_ : said_ + ' ' + current_; }

protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        const char* p = text;
        const char* const end = text + count;
        while (p != end) {
            const auto* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            const char* const stop = lineEnd ? lineEnd : end;
            current_.append(p, std::min<std::size_t>(static_cast<std::size_t>(stop - p), kept - std::min(kept, current_.size())));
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
        if (current_.starts_with("Command: ") || current_ == "Passing query to dbEngine.") {
            said_.clear();
        } else if (!current_.empty() && said_.size() < kept) {
            said_ += said_.empty() ? current_ : " " + current_;
        }
        current_.clear();
    }

    std::string current_;
    std::string said_;
};

struct ConsoleStopped {
    int status;
};

// Sends the console's output to the sink and turns its stops into exceptions,
// for as long as it lives.
class QuietConsole {
public:
    explicit QuietConsole(std::streambuf* sink) : saved_(std::cout.rdbuf(sink)) {
        console::setStopHandler([](int status) { throw ConsoleStopped{status}; });
    }
    ~QuietConsole() {
        console::setStopHandler(nullptr);
        std::cout.rdbuf(saved_);
    }
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;

private:
    std::streambuf* saved_;
};

}  // namespace

struct ReplayedDatabase::Engine {
    DBEngine engine;
};

ReplayedDatabase::ReplayedDatabase(const std::string& file) : engine_(std::make_unique<Engine>()) {
    if (!std::ifstream(file, std::ios::binary) || std::filesystem::is_directory(file))
        throw DataError(file, 0, 0, "cannot be read");
    StatementOutput said;
    try {
        const QuietConsole quiet(&said);
        // OPEN's own handler, given the name that OPEN adds .txt to.
        openCMD({file.substr(0, file.size() - 4), ";"}, engine_->engine);
    } catch (const ConsoleStopped& stop) {
        // Each replayed line is logged before it runs: the log's size is the line.
        throw DataError(file, engine_->engine.commandLog().size(), 0,
                        "this line ends the console's run (status " + std::to_string(stop.status) + ": \"" +
                            said.text() + "\"), so reldb cannot open the database");
    }
}

ReplayedDatabase::~ReplayedDatabase() = default;

std::vector<std::string> ReplayedDatabase::relationNames() const {
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const Relation& relation : engine_->engine.getRelations()) {
        if (seen.insert(relation.nameRef()).second) names.push_back(relation.nameRef());
    }
    return names;
}

bool ReplayedDatabase::has(const std::string& name) const { return engine_->engine.isRelation(name); }

TableView ReplayedDatabase::table(const std::string& name) const {
    const Relation* relation = engine_->engine.findTable(name);
    TableView view;
    for (const Attribute& attribute : relation->columns())
        view.header.push_back(attribute.nameRef());
    view.rows = relation->rowCount();
    view.cell = [relation](std::size_t row, std::size_t column) { return relation->columns()[column].cell(row); };
    return view;
}

}  // namespace csvconv
