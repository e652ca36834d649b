#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "storage/Relation.h"
#include "storage/TextColumn.h"

// The database: the catalogue of named relations, the command log, the
// relational operators and the database-file writers. One engine exists for
// the whole run; everything else receives it by reference.
class DBEngine {
public:
    DBEngine() = default;

    // Catalogue. Names are compared exactly and need not be unique; lookups take
    // the earliest relation of a name.
    void createTable(std::string name);
    void createTable(std::string name, std::vector<Attribute> attributes);
    void createTable(Relation relation);
    // Adds the row to every relation of that name (each checks its own width).
    void insertValues(const std::string& name, const Tuple& values);
    // Removes every relation of that name.
    void deleteRelation(const std::string& name);
    std::vector<Relation> getRelations() const { return relations; }
    bool isRelation(std::string_view name) const { return findTable(name) != nullptr; }
    // The earliest relation of that name. When none has it, prints the not-found
    // message (no line end) and returns the first relation, or an empty relation
    // when the catalogue is empty. The reference is valid until the catalogue
    // next changes.
    Relation& getTableFromName(std::string_view name);
    // The earliest relation of that name, or null; prints nothing.
    Relation* findTable(std::string_view name);
    const Relation* findTable(std::string_view name) const;
    // Every relation of that name, earliest first.
    std::vector<Relation*> tablesNamed(std::string_view name);

    // Command log: every line handed to parse, exactly as read. Only grows.
    void storeCommands(std::string_view line) { commands.push_back(line); }
    const TextColumn& commandLog() const { return commands; }

    // Database files. Each returns false when the file could not be written
    // completely; an existing file of that name is then left as it was.
    bool save(const std::string& name) const;  // name + ".txt", selected lines
    bool save() const;                         // "savefile.txt", every line

    // Files being replayed by OPEN, outermost first, by resolved path.
    bool isReplaying(const std::filesystem::path& file) const;
    void beginReplay(std::filesystem::path file) { replaying.push_back(std::move(file)); }
    void endReplay() { replaying.pop_back(); }

    // Relational operators. None reads or changes the catalogue; all return new
    // relations, except rename, which renames the given relation in place.
    Relation selection(const std::string& attributeName, const std::string& value, const Relation& relation) const;
    Relation projection(const std::vector<std::string>& names, const Relation& relation) const;
    // Ends the process when the number of names differs from the attributes'.
    Relation rename(const std::vector<std::string>& names, Relation& relation) const;
    Relation setUnion(const Relation& first, const Relation& second) const;
    Relation setDiff(const Relation& first, const Relation& second) const;
    Relation crossProduct(const Relation& first, const Relation& second) const;

private:
    std::vector<Relation> relations;
    TextColumn commands;
    std::vector<std::filesystem::path> replaying;
    Relation emptyFallback;
};
