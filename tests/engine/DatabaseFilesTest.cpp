// The rules of database files: the name, what a save keeps, writing, replacing
// a file, and opening for replay with the cycle check.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "UnitSupport.h"
#include "engine/DBEngine.h"
#include "engine/DatabaseFiles.h"

namespace fs = std::filesystem;

namespace {

class DatabaseFiles : public unit::InFreshFolder {};

TEST_F(DatabaseFiles, ASaveLeavesOutTheLinesThatOnlyLookOrMove) {
    struct Case {
        const char* line;
        bool leftOut;
    };
    const Case cases[] = {
        {"SAVE db ;", true},     {"SHOW R ;", true}, {"OPEN db ;", true},   {"CLOSE R ;", true},
        {"SAVEx", true},         {"SHOWING", true},  {" SAVE db ;", false}, {"save db ;", false},
        {"CREATE TABLE", false}, {"EXIT ;", false},  {"", false},           {"CLOS", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dbfile::leftOutOfSave(c.line), c.leftOut) << '"' << c.line << '"';
}

TEST_F(DatabaseFiles, SavesWriteTheLoggedLinesTheyKeep) {
    DBEngine engine;
    for (const char* line : {"CREATE TABLE R ( a INTEGER ) ;", "SHOW R ;", "", "x", "SAVE db ;"})
        engine.storeCommands(line);
    ASSERT_TRUE(engine.save("db"));
    // The last line, the SAVE being run, is not written either.
    EXPECT_EQ(readFile("db.txt"), "CREATE TABLE R ( a INTEGER ) ;\n\nx\n");
    ASSERT_TRUE(engine.save());
    EXPECT_EQ(readFile(dbfile::allLinesFile), "CREATE TABLE R ( a INTEGER ) ;\nSHOW R ;\n\nx\nSAVE db ;\n");
    EXPECT_EQ(dbfile::fileName("db"), "db.txt");
}

TEST_F(DatabaseFiles, AFailedSaveLeavesTheOldFile) {
    DBEngine engine;
    engine.storeCommands("SAVE db ;");
    writeFile("db.txt", "old\n");
    fs::create_directory("folder.txt");
    EXPECT_FALSE(engine.save("folder"));
    EXPECT_FALSE(engine.save(std::string("db\0x", 4)));  // a NUL byte would name db
    EXPECT_FALSE(engine.save("no-such-folder/db"));
    EXPECT_EQ(readFile("db.txt"), "old\n");
    // No temporary file is left behind.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"db.txt", "folder.txt"}));
}

// A refused target gives the reason; every later step fails with it, and nothing
// is left behind.
TEST_F(DatabaseFiles, AReplacementSaysWhyItStopped) {
    fs::create_directory("folder.txt");
    fs::create_symlink("e.txt", "d.txt");
    fs::create_symlink("d.txt", "e.txt");
    const std::pair<std::string, std::errc> cases[] = {
        {"folder.txt", std::errc::is_a_directory},
        {"d.txt", std::errc::too_many_symbolic_link_levels},
        {"no-such-folder/db.txt", std::errc::no_such_file_or_directory},
        {std::string("db.txt\0x", 8), std::errc::invalid_argument},
    };
    for (const auto& [name, reason] : cases) {
        dbfile::FileReplacement file(name);
        EXPECT_FALSE(file.ready()) << name;
        EXPECT_FALSE(file.write("x") || file.finish() || file.replace()) << name;
        EXPECT_EQ(file.error(), std::make_error_code(reason)) << name;
    }
    EXPECT_EQ(entries("."), (std::vector<std::string>{"d.txt", "e.txt", "folder.txt"}));
}

// A replacement given up before its rename leaves the old file and removes its
// temporary; one renamed into place is the file.
TEST_F(DatabaseFiles, AReplacementTakesThePlaceOnlyWhenRenamed) {
    writeFile("db.txt", "old\n");
    {
        dbfile::FileReplacement abandoned("db.txt");
        ASSERT_TRUE(abandoned.write("new\n") && abandoned.finish());
    }
    EXPECT_EQ(readFile("db.txt"), "old\n");
    EXPECT_EQ(entries("."), std::vector<std::string>{"db.txt"});
    dbfile::FileReplacement file("db.txt");
    ASSERT_TRUE(file.write("new\n") && file.finish() && file.replace());
    EXPECT_FALSE(file.replace());
    EXPECT_EQ(readFile("db.txt"), "new\n");
    EXPECT_EQ(entries("."), std::vector<std::string>{"db.txt"});
}

TEST_F(DatabaseFiles, OpeningRefusesWhatCannotBeReplayed) {
    writeFile("db.txt", "one\ntwo\n");
    fs::create_directory("folder.txt");
    using Failure = dbfile::OpenedFile::Failure;
    dbfile::ReplayChain chain;
    for (const std::string& name : std::vector<std::string>{"missing.txt", "folder.txt", std::string("db.txt\0x", 8)})
        EXPECT_EQ(dbfile::openForReplay(name, chain).failure, Failure::unreadable) << name;

    dbfile::OpenedFile opened = dbfile::openForReplay("db.txt", chain);
    ASSERT_EQ(opened.failure, Failure::none);
    std::string line;
    std::istream lines(opened.bytes.get());
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "one");
    // The same file under another spelling is on the chain too.
    chain.push(opened.resolved);
    EXPECT_EQ(dbfile::openForReplay("./db.txt", chain).failure, Failure::alreadyReplaying);
    chain.pop();
    EXPECT_EQ(dbfile::openForReplay("./db.txt", chain).failure, Failure::none);
}

}  // namespace
