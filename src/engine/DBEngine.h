#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/ReplayLog.h"
#include "storage/CommandLog.h"
#include "storage/Relation.h"

// The database: the catalogue of named relations, the command log, and the
// database-file writers. One engine exists for
// the whole run; everything else receives it by reference. It never prints:
// failures come back as values.
class DBEngine {
public:
    DBEngine() = default;

    // Catalogue. Names are compared exactly and need not be unique; lookups take
    // the earliest relation of a name.
    void createTable(std::string name);
    void createTable(std::string name, std::vector<Attribute> attributes);
    void createTable(Relation relation);
    // Adds the row to every relation of that name. Those of another number of
    // attributes refuse it: Status::sizesDiffer, counting them.
    Status insertRow(std::string_view name, const Tuple& values);
    // Removes every relation of that name.
    void deleteRelation(const std::string& name);
    std::vector<Relation> getRelations() const { return relations; }
    // The catalogue itself, in order: a view of every relation without a copy.
    const std::vector<Relation>& catalogue() const { return relations; }
    bool isRelation(std::string_view name) const { return findTable(name) != nullptr; }
    // The earliest relation of that name, or null. The pointer is valid until
    // the catalogue next changes.
    Relation* findTable(std::string_view name);
    const Relation* findTable(std::string_view name) const;
    // Every relation of that name, earliest first.
    std::vector<Relation*> tablesNamed(std::string_view name);

    // Command log: every line handed to the shell, exactly as read. Grows only,
    // but for the one way out: a line that ended its statement at a terminal
    // with an error that ends a script leaves it again (dropLastCommand).
    void storeCommands(std::string_view line) { commands.append(line); }
    void dropLastCommand() noexcept {
        if (!commands.empty()) commands.truncate(commands.size() - 1);
    }
    const CommandLog& commandLog() const { return commands; }

    // Database files. Each returns Status::saveFailed, with the file and the
    // system's reason, when the file could not be written completely; an
    // existing file of that name is then left as it was.
    Status save(const std::string& name) const;  // name + ".txt", selected lines
    Status save() const;                         // "savefile.txt", every line

    // Named interface: the statement language's own names for these
    // operations, declared here as the methods they are and defined in the
    // shell (reldb_shell, parser/NamedInterface.cpp), so no part of the core
    // can call them: the core links without the shell. They print what their
    // failures print; the shell itself uses the silent operations above and
    // those of engine/Operators.h and engine/Condition.h.
    void insertValues(const std::string& name, const Tuple& values);
    // The earliest relation of that name. When none has it, prints the not-found
    // message (no line end) and returns the first relation, or an empty relation
    // when the catalogue is empty.
    Relation& getTableFromName(std::string_view name);
    Relation selection(const std::string& attributeName, const std::string& value, const Relation& relation) const;
    Relation projection(const std::vector<std::string>& names, const Relation& relation) const;
    // Ends the process when the number of names differs from the attributes'.
    Relation rename(const std::vector<std::string>& names, Relation& relation) const;
    Relation setUnion(const Relation& first, const Relation& second) const;
    Relation setDiff(const Relation& first, const Relation& second) const;
    Relation crossProduct(const Relation& first, const Relation& second) const;

private:
    void referLastCommandTo(Relation& relation);

    std::vector<Relation> relations;
    std::vector<TextColumn*> referredColumns;  // kept, so that an INSERT allocates nothing for it
    CommandLog commands;
    Relation emptyFallback;
};
