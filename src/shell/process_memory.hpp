// The memory of the processes this one started, as Linux reports it in /proc.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pelu::shell {

// The children of this process whose command name (at most 15 bytes, as the kernel keeps it) is `name`.
std::vector<int> child_processes(std::string_view name);

// Bytes of anonymous memory process `pid` holds resident: what its heaps, decoded images and scripts
// hold, without the files it maps. nullopt once the process is gone. Read from the kernel's counters
// (statm), which costs the same for any process; smaps_rollup walks every mapping, and a web process
// maps some 70 GB of address space.
std::optional<std::uint64_t> anonymous_memory(int pid);

// Resident minus file-backed pages of a statm text, in bytes.
std::optional<std::uint64_t> anonymous_bytes(std::string_view statm, std::uint64_t page_size);

}  // namespace pelu::shell
