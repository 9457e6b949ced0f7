// A mutator that understands enough of ZIP to change an entry's content, name or presence and
// write the archive back with matching checksums and sizes. Raw mutation alone mostly breaks the
// CRC of the entry it touches, so the checks behind a successful read would be reached rarely.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pelu::fuzz {

std::size_t mutate_pack(std::uint8_t* data, std::size_t size, std::size_t max_size, unsigned seed);

}  // namespace pelu::fuzz
