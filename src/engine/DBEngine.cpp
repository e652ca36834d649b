#include "engine/DBEngine.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "common/Console.h"
#include "common/Messages.h"

void DBEngine::createTable(std::string name) { relations.emplace_back(std::move(name)); }

void DBEngine::createTable(std::string name, std::vector<Attribute> attributes) {
    relations.emplace_back(std::move(name), std::move(attributes));
}

void DBEngine::createTable(Relation relation) { relations.push_back(std::move(relation)); }

void DBEngine::insertValues(const std::string& name, const Tuple& values) {
    for (Relation& relation : relations) {
        if (relation.nameRef() == name) relation.insertTuple(values);
    }
}

void DBEngine::deleteRelation(const std::string& name) {
    std::erase_if(relations, [&](const Relation& relation) { return relation.nameRef() == name; });
}

Relation* DBEngine::findTable(std::string_view name) {
    for (Relation& relation : relations) {
        if (relation.nameRef() == name) return &relation;
    }
    return nullptr;
}

const Relation* DBEngine::findTable(std::string_view name) const {
    return const_cast<DBEngine*>(this)->findTable(name);
}

std::vector<Relation*> DBEngine::tablesNamed(std::string_view name) {
    std::vector<Relation*> found;
    for (Relation& relation : relations) {
        if (relation.nameRef() == name) found.push_back(&relation);
    }
    return found;
}

Relation& DBEngine::getTableFromName(std::string_view name) {
    if (Relation* relation = findTable(name)) return *relation;
    console::out() << msg::relationNotFound;
    if (!relations.empty()) return relations.front();
    emptyFallback = Relation();
    return emptyFallback;
}

namespace {

// Lines that a saved database leaves out, by the first characters of the raw
// line: the statements that only look at or move databases.
bool leftOutOfSave(std::string_view line) {
    return line.starts_with("SAVE") || line.starts_with("SHOW") || line.starts_with("OPEN") ||
           line.starts_with("CLOSE");
}

// Writes the lines to a temporary file beside the target and renames it over
// the target only once it is complete, so a failed or interrupted save never
// replaces a good file with a partial one.
template <typename Select>
bool writeLog(const std::string& fileName, const TextColumn& log, std::size_t count, Select keep) {
    // A NUL byte would cut the path short and name another file.
    if (fileName.find('\0') != std::string::npos) return false;
    const std::string temporary = fileName + ".reldb-tmp";
    bool written = false;
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (file) {
            for (std::size_t i = 0; i < count && file; ++i) {
                const std::string_view line = log.at(i);
                if (!keep(line)) continue;
                file.write(line.data(), static_cast<std::streamsize>(line.size()));
                file.put('\n');
            }
            file.flush();
            file.close();
            written = !file.fail();
        }
    }
    if (written && std::rename(temporary.c_str(), fileName.c_str()) == 0) return true;
    std::remove(temporary.c_str());
    return false;
}

}  // namespace

bool DBEngine::save(const std::string& name) const {
    // The last entry is the SAVE statement being executed.
    const std::size_t count = commands.empty() ? 0 : commands.size() - 1;
    return writeLog(name + ".txt", commands, count, [](std::string_view line) { return !leftOutOfSave(line); });
}

bool DBEngine::save() const {
    return writeLog("savefile.txt", commands, commands.size(), [](std::string_view) { return true; });
}

bool DBEngine::isReplaying(const std::filesystem::path& file) const {
    return std::find(replaying.begin(), replaying.end(), file) != replaying.end();
}
