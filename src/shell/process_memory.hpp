// The memory of the processes this one started, as Linux reports it in /proc.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pelu::shell {

// The children of this process whose command name (at most 15 bytes, as the kernel keeps it) is `name`.
std::vector<int> child_processes(std::string_view name);

// Bytes of anonymous memory of process `pid`: what its heaps, decoded images and scripts hold, without
// the libraries it maps. nullopt once the process is gone.
std::optional<std::uint64_t> anonymous_memory(int pid);

// The "Anonymous:" total of a smaps_rollup text, in bytes.
std::optional<std::uint64_t> anonymous_bytes(std::string_view smaps_rollup);

}  // namespace pelu::shell
