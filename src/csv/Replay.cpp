// Everything the converter takes from the console's library is in this file:
// the quiet replay of a database file (parser/Session.h), the line that would
// end the console's run, and lookups by relation name.
#include "csv/Replay.h"

#include <set>

#include "csv/CsvRows.h"
#include "engine/DBEngine.h"
#include "parser/Session.h"

namespace csvconv {

struct ReplayedDatabase::Engine {
    DBEngine engine;
};

ReplayedDatabase::ReplayedDatabase(const std::string& file) : engine(std::make_unique<Engine>()) {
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
    return view;
}

}  // namespace csvconv
