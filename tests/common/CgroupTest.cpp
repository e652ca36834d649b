// The room under the memory limits of cgroups, read from cgroup folders laid
// out as the kernel lays them out (v2 and v1).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "UnitSupport.h"
#include "common/Cgroup.h"

namespace fs = std::filesystem;

namespace {

class Cgroup : public unit::InFreshFolder {
protected:
    // A mountinfo line for a cgroup file system mounted at `at` in this folder.
    std::string mount(const std::string& at, const std::string& type, const std::string& options) const {
        return "30 20 0:30 / " + (fs::current_path() / at).string() + " rw,relatime - " + type + " " + type + " " +
               options + "\n";
    }
    static void group(const fs::path& folder, const std::string& limitFile, const std::string& limit,
                      const std::string& usageFile, const std::string& usage, const std::string& stat = "") {
        fs::create_directories(folder);
        writeFile(folder / limitFile, limit + "\n");
        writeFile(folder / usageFile, usage + "\n");
        writeFile(folder / "memory.stat", stat);
    }
};

// The least room of the process's cgroup and those above it, with the file
// cache the kernel can reclaim not counted as used.
TEST_F(Cgroup, Version2TakesTheLeastRoomUpTheTree) {
    group("unified", "memory.max", "max", "memory.current", "5000");
    group("unified/service", "memory.max", "10000", "memory.current", "4000", "anon 3000\ninactive_file 1000\n");
    group("unified/service/job", "memory.max", "max", "memory.current", "2000");
    const std::string mounts = mount("unified", "cgroup2", "rw");
    EXPECT_EQ(cgroup::memoryRoom("0::/service/job\n", mounts), std::size_t{7000});
    // A tighter limit below wins.
    writeFile("unified/service/job/memory.max", "2500\n");
    EXPECT_EQ(cgroup::memoryRoom("0::/service/job\n", mounts), std::size_t{500});
    // Past the limit: no room at all.
    writeFile("unified/service/job/memory.current", "3000\n");
    EXPECT_EQ(cgroup::memoryRoom("0::/service/job\n", mounts), std::size_t{0});
    // No limit anywhere.
    EXPECT_EQ(cgroup::memoryRoom("0::/\n", mounts), std::nullopt);
}

TEST_F(Cgroup, Version1ReadsTheMemoryHierarchy) {
    const std::string none = "9223372036854771712";
    group("memory", "memory.limit_in_bytes", none, "memory.usage_in_bytes", "900000");
    group("memory/box", "memory.limit_in_bytes", "300000", "memory.usage_in_bytes", "120000",
          "cache 50000\ntotal_inactive_file 20000\n");
    const std::string mounts = mount("cpu", "cgroup", "rw,cpu") + mount("memory", "cgroup", "rw,memory");
    const std::string cgroups = "5:cpu:/other\n4:memory:/box\n0::/\n";
    EXPECT_EQ(cgroup::memoryRoom(cgroups, mounts), std::size_t{200000});
    writeFile("memory/box/memory.limit_in_bytes", none + "\n");
    EXPECT_EQ(cgroup::memoryRoom(cgroups, mounts), std::nullopt);
}

TEST_F(Cgroup, NothingWhereNoCgroupIsMounted) {
    EXPECT_EQ(cgroup::memoryRoom("0::/\n", ""), std::nullopt);
    EXPECT_EQ(cgroup::memoryRoom("", mount("x", "cgroup2", "rw")), std::nullopt);
}

}  // namespace
