#include "common/Cgroup.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

namespace cgroup {

namespace {

namespace fs = std::filesystem;

// A limit this high is no limit: cgroup v1 writes "no limit" as the largest
// page-aligned 63-bit number.
constexpr unsigned long long noLimit = 1ULL << 62;

// The files of one cgroup version.
struct Version {
    const char* limit;
    const char* usage;
    const char* cacheKey;  // the line of memory.stat with the reclaimable file cache
};
constexpr Version v2{"memory.max", "memory.current", "inactive_file"};
constexpr Version v1{"memory.limit_in_bytes", "memory.usage_in_bytes", "total_inactive_file"};

// A cgroup folder to read, and the version of its files.
struct Folder {
    fs::path path;
    const Version* version;
};

std::string readAll(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<unsigned long long> number(const std::string& text) {
    std::istringstream in(text);
    unsigned long long value = 0;
    if (in >> value) return value;
    return std::nullopt;
}

std::vector<std::string> fields(const std::string& line, char separator) {
    std::vector<std::string> found;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator))
        found.push_back(field);
    return found;
}

bool listHas(const std::string& list, std::string_view item) {
    for (const std::string& entry : fields(list, ','))
        if (entry == item) return true;
    return false;
}

// The folder of the cgroup `path` under a mount of the hierarchy whose root is
// `root` (as mountinfo gives it): the path taken relative to that root. In a
// cgroup namespace the path may lie outside the mount's root; the mount point
// itself is then the process's cgroup.
fs::path folderOf(const fs::path& mountPoint, const std::string& root, const std::string& path) {
    const std::string_view relative = std::string_view(path).starts_with(root) && root != "/"
                                          ? std::string_view(path).substr(root.size())
                                          : std::string_view(path);
    const fs::path below = fs::path(relative).relative_path();
    const fs::path folder = below.empty() ? mountPoint : mountPoint / below;
    std::error_code error;
    return fs::is_directory(folder, error) ? folder : mountPoint;
}

// The memory cgroup of the process, from /proc/self/cgroup ("id:controllers:path"
// lines) and /proc/self/mountinfo, with the mount point it lies under.
std::optional<std::pair<Folder, fs::path>> findFolder(const std::string& cgroups, const std::string& mounts) {
    std::optional<std::string> unified;
    std::optional<std::string> memory;
    std::istringstream lines(cgroups);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        if (line.compare(0, first, "0") == 0 && controllers.empty()) unified = line.substr(second + 1);
        if (listHas(controllers, "memory")) memory = line.substr(second + 1);
    }
    std::istringstream mountLines(mounts);
    for (std::string line; std::getline(mountLines, line);) {
        // id parent device root mount-point options [optional...] - type source super-options
        const std::size_t dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        const std::vector<std::string> before = fields(line.substr(0, dash), ' ');
        const std::vector<std::string> after = fields(line.substr(dash + 3), ' ');
        if (before.size() < 5 || after.size() < 3) continue;
        const std::string& root = before[3];
        const fs::path mountPoint = before[4];
        if (memory && after[0] == "cgroup" && listHas(after[2], "memory"))
            return std::pair{Folder{folderOf(mountPoint, root, *memory), &v1}, mountPoint};
        if (!memory && unified && after[0] == "cgroup2")
            return std::pair{Folder{folderOf(mountPoint, root, *unified), &v2}, mountPoint};
    }
    return std::nullopt;
}

// The room under the limit of one cgroup; nothing when it sets none.
std::optional<std::size_t> roomIn(const Folder& folder) {
    const auto limit = number(readAll(folder.path / folder.version->limit));  // "max" reads as none
    if (!limit || *limit >= noLimit) return std::nullopt;
    const auto usage = number(readAll(folder.path / folder.version->usage));
    if (!usage) return std::nullopt;
    unsigned long long cache = 0;
    std::istringstream stat(readAll(folder.path / "memory.stat"));
    for (std::string key; stat >> key;) {
        unsigned long long value = 0;
        if (!(stat >> value)) break;
        if (key == folder.version->cacheKey) cache = value;
    }
    const unsigned long long used = *usage > cache ? *usage - cache : 0;
    return static_cast<std::size_t>(*limit > used ? *limit - used : 0);
}

std::optional<std::size_t> leastRoom(const Folder& leaf, const fs::path& mountPoint) {
    std::optional<std::size_t> least;
    for (fs::path path = leaf.path;; path = path.parent_path()) {
        const auto room = roomIn(Folder{path, leaf.version});
        if (room && (!least || *room < *least)) least = room;
        if (path == mountPoint || !path.has_relative_path() || path == path.parent_path()) break;
    }
    return least;
}

}  // namespace

std::optional<std::size_t> memoryRoom(const std::string& cgroups, const std::string& mounts) {
    const auto found = findFolder(cgroups, mounts);
    if (!found) return std::nullopt;
    return leastRoom(found->first, found->second);
}

std::optional<std::size_t> memoryRoom() {
    // Where the process's cgroup is does not change while it runs.
    static const auto found = findFolder(readAll("/proc/self/cgroup"), readAll("/proc/self/mountinfo"));
    if (!found) return std::nullopt;
    return leastRoom(found->first, found->second);
}

}  // namespace cgroup
