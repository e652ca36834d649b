// The rules of database files: the name, what a save keeps, writing, replacing
// a file, and opening for replay with the cycle check.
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

// Only a regular file is replaced: a FIFO, or a device behind a link, would
// be replaced by a file, and as root that would replace the device itself.
TEST_F(DatabaseFiles, AReplacementRefusesWhatIsNotARegularFile) {
    ASSERT_EQ(mkfifo("fifo.txt", 0666), 0);
    fs::create_symlink("/dev/null", "device.txt");
    for (const char* name : {"fifo.txt", "device.txt", "/dev/null"}) {
        dbfile::FileReplacement file(name);
        EXPECT_FALSE(file.ready()) << name;
        EXPECT_EQ(file.error(), regularfile::notRegular()) << name;
        EXPECT_EQ(file.error().message(), "not a regular file");
    }
    EXPECT_EQ(entries("."), (std::vector<std::string>{"device.txt", "fifo.txt"}));
}

// The replaced file keeps its owner and group where the user may give them
// (root may give any).
TEST_F(DatabaseFiles, AReplacementKeepsTheOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    writeFile("db.txt", "old\n");
    ASSERT_EQ(chown("db.txt", 65534, 65534), 0);
    dbfile::FileReplacement file("db.txt");
    ASSERT_TRUE(file.write("new\n") && file.finish() && file.replace());
    struct stat replaced {};
    ASSERT_EQ(stat("db.txt", &replaced), 0);
    EXPECT_EQ(replaced.st_uid, 65534U);
    EXPECT_EQ(replaced.st_gid, 65534U);
    EXPECT_EQ(readFile("db.txt"), "new\n");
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
    // A FIFO without a writer would wait for one, and a device need never end.
    ASSERT_EQ(mkfifo("fifo.txt", 0666), 0);
    fs::create_symlink("/dev/zero", "zero.txt");
    alarm(20);  // a FIFO that is waited on ends the test
    for (const std::string& name : std::vector<std::string>{"missing.txt", "folder.txt", std::string("db.txt\0x", 8),
                                                            "fifo.txt", "zero.txt", "/dev/null"})
        EXPECT_EQ(dbfile::openForReplay(name, chain).failure, Failure::unreadable) << name;
    alarm(0);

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

// Replays nest at most maxReplayDepth files deep, well within the stack.
TEST_F(DatabaseFiles, OpeningRefusesAReplayNestedTooDeep) {
    writeFile("db.txt", "one\n");
    dbfile::ReplayChain chain;
    for (std::size_t i = 0; i + 1 < dbfile::maxReplayDepth; ++i)
        chain.push("level" + std::to_string(i));
    EXPECT_EQ(dbfile::openForReplay("db.txt", chain).failure, dbfile::OpenedFile::Failure::none);
    chain.push("last");
    EXPECT_EQ(dbfile::openForReplay("db.txt", chain).failure, dbfile::OpenedFile::Failure::tooDeep);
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
