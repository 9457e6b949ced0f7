/*
 * Unpacks an archive into plain names and contents, changes one randomly chosen entry and builds a
 * new archive from the result. Input that does not parse, a result that is too large and about a
 * quarter of all calls go to libFuzzer's raw mutation instead, so broken archives are still
 * produced.
 */
#include "pack_mutator.hpp"

#include <zlib.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "zip_bytes.hpp"

// Provided by the libFuzzer runtime. It changes the buffer in place and returns the new size, at
// most max_size.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

namespace pelu::fuzz {
namespace {

using testing::ZipEntry;

// The mutator works on small entries only; a larger one is left to raw mutation.
constexpr std::size_t MAX_CONTENT = 1 << 16;

// Reads a little-endian number of up to four bytes, highest byte first: 50 4b 03 04 gives
// 0x04034b50, the signature parse looks for.
std::uint32_t le(const std::uint8_t* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Content longer than MAX_CONTENT fills the buffer before the stream ends, so it yields nullopt
// just as corrupt data does.
std::optional<std::string> inflated(std::string_view raw) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
  std::string out(MAX_CONTENT, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

struct Entry {
  std::string name;
  std::string content;
  bool deflated = false;
};

// The entries of a well-formed archive, read from its local headers in order.
std::optional<std::vector<Entry>> parse(const std::uint8_t* data, std::size_t size) {
  std::vector<Entry> entries;
  std::size_t at = 0;
  // The walk stops at the first thing that is no local header, normally the central directory,
  // which is never read.
  while (at + 30 <= size && le(data + at, 4) == 0x04034b50) {
    const std::uint32_t method = le(data + at + 8, 2);
    const std::size_t packed = le(data + at + 18, 4);
    const std::size_t name_length = le(data + at + 26, 2);
    const std::size_t start = at + 30 + name_length + le(data + at + 28, 2);
    // The start is checked first, since size - start would wrap around if it lay past the end.
    if ((method != 0 && method != 8) || start > size || packed > size - start) return std::nullopt;
    const std::string_view raw(reinterpret_cast<const char*>(data + start), packed);
    Entry entry{std::string(reinterpret_cast<const char*>(data + at + 30), name_length), {}, method == 8};
    if (entry.deflated) {
      auto content = inflated(raw);
      if (!content) return std::nullopt;
      entry.content = std::move(*content);
    } else {
      if (raw.size() > MAX_CONTENT) return std::nullopt;
      entry.content = std::string(raw);
    }
    entries.push_back(std::move(entry));
    at = start + packed;
  }
  if (entries.empty()) return std::nullopt;
  return entries;
}

void mutate_text(std::string& text, std::size_t room) {
  const std::size_t old_size = text.size();
  // The text can grow by at most this room; the second resize cuts it to the length the mutation
  // returned.
  text.resize(old_size + room);
  text.resize(LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(text.data()), old_size, text.size()));
}

}  // namespace

// The buffer must have room for max_size bytes, as the result may be longer than the input.
std::size_t mutate_pack(std::uint8_t* data, std::size_t size, std::size_t max_size, unsigned seed) {
  std::minstd_rand random(seed);
  auto entries = random() % 4 == 0 ? std::nullopt : parse(data, size);
  if (!entries) return LLVMFuzzerMutate(data, size, max_size);

  Entry& chosen = (*entries)[random() % entries->size()];
  // Half of the values fall to the default, so content changes most often. Erasing or appending
  // can invalidate the chosen reference, so it must not be used after the switch.
  switch (random() % 8) {
    case 0: mutate_text(chosen.name, 32); break;
    case 1: chosen.deflated = !chosen.deflated; break;
    case 2: entries->erase(entries->begin() + static_cast<std::ptrdiff_t>(&chosen - entries->data())); break;
    case 3: entries->push_back(chosen); break;
    default: mutate_text(chosen.content, 256); break;
  }
  std::vector<ZipEntry> rebuilt;
  for (const Entry& e : *entries)
    rebuilt.push_back(e.deflated ? testing::deflated_entry(e.name, e.content)
                                 : testing::stored_entry(e.name, e.content));
  const std::string archive = testing::zip_archive(rebuilt);
  // The input is still untouched here, so raw mutation can start from it.
  if (archive.size() > max_size) return LLVMFuzzerMutate(data, size, max_size);
  std::memcpy(data, archive.data(), archive.size());
  return archive.size();
}

}  // namespace pelu::fuzz
