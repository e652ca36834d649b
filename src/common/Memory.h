#pragma once

#include <cstddef>
#include <optional>

// Whether a result still fits in the memory the process can get. Operators
// that know the size of a result before they build it ask first, so that a
// result too large for memory is refused instead of ending the process.
namespace memory {

// Byte counts that saturate at the largest size instead of wrapping round.
std::size_t plus(std::size_t a, std::size_t b);
std::size_t times(std::size_t a, std::size_t b);

// The bytes the process can still get: the least of the room left under its
// address-space and data limits, the memory available on the machine (with
// free swap), the room under the limits of its memory cgroups (Cgroup.h), and
// the ceiling below. Nothing when none of them can be read.
std::optional<std::size_t> available();

// False only when `bytes` more is known not to fit. Results under a megabyte
// are not checked against the system (the check reads /proc files).
bool fits(std::size_t bytes);

// A limit of its own on what fits, for programs that run many inputs in one
// process (the fuzzer, tests); none by default.
void setCeiling(std::optional<std::size_t> bytes);

}  // namespace memory
