#include "pack/entry.hpp"

#include <algorithm>
#include <memory>

#include "pack/format.hpp"

namespace pelu::pack {
namespace {

// Larger than the file source's read-ahead, so stored data goes straight into the entry's buffer.
constexpr std::size_t READ_CHUNK_BYTES = 1024 * 1024;
constexpr std::size_t MIN_GROWTH_BYTES = 64 * 1024;

std::string missing(std::string_view name) { return std::string("角色包缺少必要檔案：").append(name); }
std::string too_large(std::string_view name) { return std::string("檔案超過允許大小：").append(name); }

struct EntryFileClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using EntryFile = std::unique_ptr<zip_file_t, EntryFileClose>;

zip_int64_t locate(zip_t* archive, std::string_view name) {
  return zip_name_locate(archive, std::string(name).c_str(), ZIP_FL_ENC_RAW);
}

}  // namespace

std::expected<std::string, std::string> read_pack_entry(zip_t* archive, std::string_view name,
                                                        std::uint64_t max_bytes) {
  const zip_int64_t index = locate(archive, name);
  if (index < 0) return std::unexpected(missing(name));
  EntryFile file(zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
  if (!file) return std::unexpected(missing(name));
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
    return std::unexpected(missing(name));
  }
  // libzip also inflates bzip2, which the pack format does not allow.
  if (!(stat.valid & ZIP_STAT_COMP_METHOD) ||
      (stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE)) {
    return std::unexpected(missing(name));
  }
  if (stat.size > max_bytes) return std::unexpected(too_large(name));

  // One byte past the declared size lets the read reach the end of the entry, where libzip
  // checks the CRC, without a second buffer; a header that lies grows it up to the limit.
  const std::uint64_t limit = max_bytes + 1;
  std::size_t filled = 0;
  bool at_end = false;
  bool failed = false;
  std::size_t capacity = stat.size + 1;
  // libstdc++ 12 hands the callback the allocated capacity, which can exceed the size asked
  // for; `capacity` is what may be filled.
  const auto fill = [&](char* data, std::size_t) {
    while (filled < capacity) {
      const zip_int64_t got = zip_fread(file.get(), data + filled, std::min(capacity - filled, READ_CHUNK_BYTES));
      if (got < 0) failed = true;
      if (got <= 0) break;
      filled += static_cast<std::size_t>(got);
    }
    at_end = filled < capacity;
    return filled;
  };
  std::string bytes;
  bytes.resize_and_overwrite(capacity, fill);
  while (!at_end && !failed && capacity < limit) {
    capacity = std::min<std::uint64_t>(limit, std::max<std::uint64_t>(capacity * 2, MIN_GROWTH_BYTES));
    bytes.resize_and_overwrite(capacity, fill);
  }
  if (failed) return std::unexpected("讀取 " + std::string(name) + " 失敗：" + zip_file_strerror(file.get()));
  if (bytes.size() > max_bytes) return std::unexpected(too_large(name));
  return bytes;
}

std::expected<std::optional<std::string>, std::string> read_optional_pack_entry(zip_t* archive, std::string_view name) {
  if (locate(archive, name) < 0) return std::optional<std::string>();
  auto bytes = read_pack_entry(archive, name, SHEET_MAX_BYTES);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return std::optional<std::string>(std::move(*bytes));
}

}  // namespace pelu::pack
