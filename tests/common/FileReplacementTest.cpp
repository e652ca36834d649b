// Replacing a file safely: a refusal says why, and the new file takes the old
// one's place only once it is renamed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "UnitSupport.h"
#include "common/FileReplacement.h"
#include "common/RegularFile.h"

namespace fs = std::filesystem;

namespace {

class FileReplacements : public unit::InFreshFolder {};

// A refused target gives the reason; every later step fails with it, and nothing
// is left behind.
TEST_F(FileReplacements, AReplacementSaysWhyItStopped) {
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
TEST_F(FileReplacements, AReplacementTakesThePlaceOnlyWhenRenamed) {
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

// Only a regular file is replaced: a FIFO, or a device behind a link, would
// be replaced by a file, and as root that would replace the device itself.
TEST_F(FileReplacements, AReplacementRefusesWhatIsNotARegularFile) {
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
TEST_F(FileReplacements, AReplacementKeepsTheOwner) {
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

}  // namespace
