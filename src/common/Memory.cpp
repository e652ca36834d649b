/*
 * Decides whether a byte count fits by reading the limits afresh and keeping the least room found.
 * A limit that is unset or unreadable comes back as an empty optional and drops out, so it is not
 * mistaken for zero room. Sums and products saturate, so an overflowing size stays huge instead of
 * wrapping to a small one that would pass.
 */
#include "common/Memory.h"

#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>

#include "common/Cgroup.h"

namespace memory {

namespace {

constexpr std::size_t largest = std::numeric_limits<std::size_t>::max();
constexpr std::size_t uncheckedBytes = std::size_t{1} << 20;

std::optional<std::size_t> ceiling;

// The value of the "Key:  123 kB" line of a /proc file, in bytes.
std::optional<std::size_t> procValue(const char* file, std::string_view key) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // The colon must follow the key at once, so a longer key that merely starts with it is
        // passed over.
        if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ':') continue;
        std::istringstream fields(line.substr(key.size() + 1));
        std::size_t kilobytes = 0;
        if (fields >> kilobytes) return times(kilobytes, 1024);
        return std::nullopt;
    }
    return std::nullopt;
}

// The room left under a limit of the process, given the /proc/self/status line
// that says how much of it is in use.
std::optional<std::size_t> roomUnderLimit(int resource, std::string_view usedKey) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    const auto used = procValue("/proc/self/status", usedKey);
    if (!used) return std::nullopt;
    const auto cap = static_cast<std::size_t>(std::min<rlim_t>(limit.rlim_cur, largest));
    // Usage can exceed the limit, and the unsigned difference would then wrap: cap 100 with 120
    // used gives 0.
    return cap > *used ? cap - *used : 0;
}

std::optional<std::size_t> roomOnMachine() {
    const auto available = procValue("/proc/meminfo", "MemAvailable");
    if (!available) return std::nullopt;
    return plus(*available, procValue("/proc/meminfo", "SwapFree").value_or(0));
}

void keepLeast(std::optional<std::size_t>& least, std::optional<std::size_t> room) {
    if (room && (!least || *room < *least)) least = room;
}

}  // namespace

std::size_t plus(std::size_t a, std::size_t b) { return a > largest - b ? largest : a + b; }

// Zero is ruled out before the division. With a 64-bit size and b = 1024, an a of 2^54 or more
// gives the largest value.
std::size_t times(std::size_t a, std::size_t b) { return b != 0 && a > largest / b ? largest : a * b; }

std::optional<std::size_t> available() {
    std::optional<std::size_t> least = ceiling;
    keepLeast(least, roomUnderLimit(RLIMIT_AS, "VmSize"));
    keepLeast(least, roomUnderLimit(RLIMIT_DATA, "VmData"));
    keepLeast(least, roomOnMachine());
    keepLeast(least, cgroup::memoryRoom());
    return least;
}

bool fits(std::size_t bytes) {
    // Tested before the small-size shortcut, so a ceiling under 1 MiB still holds: with a ceiling
    // of 1000, 2000 bytes are refused.
    if (ceiling && bytes > *ceiling) return false;
    if (bytes < uncheckedBytes) return true;
    const auto room = available();
    return !room || bytes <= *room;
}

void setCeiling(std::optional<std::size_t> bytes) { ceiling = bytes; }

}  // namespace memory
