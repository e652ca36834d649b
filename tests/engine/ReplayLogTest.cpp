// The rules of database files: the name, what a save keeps, writing, and
// opening for replay with the cycle check.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "UnitSupport.h"
#include "engine/DBEngine.h"
#include "engine/ReplayLog.h"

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
    ASSERT_EQ(engine.save("db"), Status::ok);
    // The last line, the SAVE being run, is not written either.
    EXPECT_EQ(readFile("db.txt"), "CREATE TABLE R ( a INTEGER ) ;\n\nx\n");
    ASSERT_EQ(engine.save(), Status::ok);
    EXPECT_EQ(readFile(dbfile::allLinesFile), "CREATE TABLE R ( a INTEGER ) ;\nSHOW R ;\n\nx\nSAVE db ;\n");
    EXPECT_EQ(dbfile::fileName("db"), "db.txt");
}

TEST_F(DatabaseFiles, AFailedSaveLeavesTheOldFile) {
    DBEngine engine;
    engine.storeCommands("SAVE db ;");
    writeFile("db.txt", "old\n");
    fs::create_directory("folder.txt");
    // The status names the file and keeps the system's reason.
    const Status folder = engine.save("folder");
    EXPECT_EQ(folder, Status::saveFailed);
    EXPECT_EQ(folder.subject(), "folder.txt");
    EXPECT_EQ(folder.reason(), std::errc::is_a_directory);
    EXPECT_EQ(engine.save(std::string("db\0x", 4)).reason(), std::errc::invalid_argument);  // a NUL byte would name db
    EXPECT_EQ(engine.save("no-such-folder/db").reason(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(readFile("db.txt"), "old\n");
    // No temporary file is left behind.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"db.txt", "folder.txt"}));
}

TEST_F(DatabaseFiles, OpeningRefusesWhatCannotBeReplayed) {
    writeFile("db.txt", "one\ntwo\n");
    fs::create_directory("folder.txt");
    dbfile::ReplayChain chain;
    // A FIFO without a writer would wait for one, and a device need never end.
    ASSERT_EQ(mkfifo("fifo.txt", 0666), 0);
    fs::create_symlink("/dev/zero", "zero.txt");
    alarm(20);  // a FIFO that is waited on ends the test
    for (const std::string& name : std::vector<std::string>{"missing.txt", "folder.txt", std::string("db.txt\0x", 8),
                                                            "fifo.txt", "zero.txt", "/dev/null"}) {
        const Status refused = dbfile::openForReplay(name, chain).status;
        EXPECT_EQ(refused, Status::openFailed) << name;
        EXPECT_EQ(refused.subject(), name);
        EXPECT_TRUE(refused.reason()) << name;
    }
    alarm(0);

    dbfile::OpenedFile opened = dbfile::openForReplay("db.txt", chain);
    ASSERT_EQ(opened.status, Status::ok);
    std::string line;
    std::istream lines(opened.bytes.get());
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "one");
    // The same file under another spelling is on the chain too.
    chain.push(opened.resolved);
    const Status cycle = dbfile::openForReplay("./db.txt", chain).status;
    EXPECT_EQ(cycle, Status::openCycle);
    EXPECT_EQ(cycle.subject(), "./db.txt");
    chain.pop();
    EXPECT_EQ(dbfile::openForReplay("./db.txt", chain).status, Status::ok);
}

// Replays nest at most maxReplayDepth files deep, well within the stack.
TEST_F(DatabaseFiles, OpeningRefusesAReplayNestedTooDeep) {
    writeFile("db.txt", "one\n");
    dbfile::ReplayChain chain;
    for (std::size_t i = 0; i + 1 < dbfile::maxReplayDepth; ++i)
        chain.push("level" + std::to_string(i));
    EXPECT_EQ(dbfile::openForReplay("db.txt", chain).status, Status::ok);
    chain.push("last");
    const Status refused = dbfile::openForReplay("db.txt", chain).status;
    EXPECT_EQ(refused, Status::openFailed);
    EXPECT_EQ(refused.reason(), dbfile::nestedTooDeep());
}

// A file that shrinks while it is read says so.
TEST_F(DatabaseFiles, AnOpenedFileTellsWhenItWasCutShort) {
    writeFile("db.txt", "CREATE TABLE R ( a INTEGER ) ;\nINSERT INTO R VALUES FROM ( 1 ) ;\n");
    regularfile::Input bytes("db.txt");
    ASSERT_FALSE(bytes.failed());
    EXPECT_FALSE(bytes.shrunk());
    ASSERT_EQ(truncate("db.txt", 40), 0);
    EXPECT_TRUE(bytes.shrunk());
}

}  // namespace
