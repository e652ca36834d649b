#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The memory limits of control groups: in a container or a systemd service the
// kernel ends a process that goes past its cgroup's limit, whatever its own
// limits say, so the room under that limit counts as much as theirs.
namespace cgroup {

// The bytes the process's memory cgroup and every cgroup above it still allow:
// the least of limit less usage over them, with the file cache that the
// kernel reclaims before it ends a process not counted as usage. Reads cgroup
// v2 (memory.max, memory.current) and v1 (memory.limit_in_bytes,
// memory.usage_in_bytes). Nothing when no cgroup sets a limit or none can be
// read.
std::optional<std::size_t> memoryRoom();

// The same, from the text of /proc/self/cgroup and /proc/self/mountinfo, for
// a process whose cgroup files lie below those mount points.
std::optional<std::size_t> memoryRoom(const std::string& cgroups, const std::string& mounts);

}  // namespace cgroup
