#include "shell/stored_storage.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

namespace pelu::shell {
namespace {

// The file's bytes, when it is a regular file (a link is followed); a FIFO in its place would block.
std::optional<std::string> read_regular_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> bytes;
  struct stat status{};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    bytes.emplace();
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0) {
        bytes.reset();
        break;
      }
      if (got == 0) break;
      bytes->append(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(fd);
  return bytes;
}

std::uint32_t big_endian(const unsigned char* at) {
  return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}

std::uint32_t little_endian(const unsigned char* at) {
  return std::uint32_t{at[3]} << 24 | std::uint32_t{at[2]} << 16 | std::uint32_t{at[1]} << 8 | at[0];
}

// SQLite's log checksum: over pairs of 32-bit words in the byte order the log's magic names,
// carried on from `sum`.
void add_checksum(const unsigned char* bytes, std::size_t size, bool big_endian_words,
                  std::array<std::uint32_t, 2>& sum) {
  const auto word = big_endian_words ? big_endian : little_endian;
  for (std::size_t at = 0; at + 8 <= size; at += 8) {
    sum[0] += word(bytes + at) + sum[1];
    sum[1] += word(bytes + at + 4) + sum[0];
  }
}

std::uint32_t database_page_size(const std::string& image) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(image.data());
  const std::uint32_t size = std::uint32_t{bytes[16]} << 8 | bytes[17];
  return size == 1 ? 65536 : size;
}

// Writes the log's committed frames over the database image, as SQLite does when it finds a log
// that no connection checkpointed: frames count up to the first whose salt or checksum does not
// match, and of those, up to the last that ends a transaction.
void apply_log(std::string& image, std::string_view log) {
  constexpr std::size_t HEADER_BYTES = 32;
  constexpr std::size_t FRAME_HEADER_BYTES = 24;
  constexpr std::uint32_t MAGIC = 0x377f0682;  // its lowest bit: checksums of big-endian words
  if (log.size() < HEADER_BYTES) return;
  const auto* bytes = reinterpret_cast<const unsigned char*>(log.data());
  const std::uint32_t magic = big_endian(bytes);
  const std::uint32_t page_size = big_endian(bytes + 8);
  if ((magic & ~1U) != MAGIC || page_size < 512 || page_size > 65536 || (page_size & (page_size - 1)) != 0) return;
  if (image.size() >= 100 && database_page_size(image) != page_size) return;
  const bool big_endian_words = (magic & 1) != 0;
  std::array<std::uint32_t, 2> sum{};
  add_checksum(bytes, 24, big_endian_words, sum);
  if (sum[0] != big_endian(bytes + 24) || sum[1] != big_endian(bytes + 28)) return;

  std::map<std::uint32_t, std::size_t> committed;  // page number → offset of its last committed content
  std::map<std::uint32_t, std::size_t> pending;
  std::uint32_t committed_pages = 0;
  for (std::size_t at = HEADER_BYTES; at + FRAME_HEADER_BYTES + page_size <= log.size();
       at += FRAME_HEADER_BYTES + page_size) {
    const unsigned char* frame = bytes + at;
    if (std::memcmp(frame + 8, bytes + 16, 8) != 0) break;  // a frame of an earlier log
    add_checksum(frame, 8, big_endian_words, sum);
    add_checksum(frame + FRAME_HEADER_BYTES, page_size, big_endian_words, sum);
    const std::uint32_t page = big_endian(frame);
    if (page == 0 || sum[0] != big_endian(frame + 16) || sum[1] != big_endian(frame + 20)) break;
    pending[page] = at + FRAME_HEADER_BYTES;
    if (const std::uint32_t pages_after = big_endian(frame + 4)) {
      committed_pages = pages_after;
      for (const auto& [number, offset] : pending) committed[number] = offset;
      pending.clear();
    }
  }
  if (committed_pages == 0) return;
  image.resize(std::size_t{committed_pages} * page_size);
  for (const auto& [page, offset] : committed)
    if (page <= committed_pages)
      image.replace(std::size_t{page - 1} * page_size, page_size, log.substr(offset, page_size));
}

// WebKit writes each value as a blob of UTF-16 in the machine's byte order.
std::u16string utf16_column(sqlite3_stmt* row, int column) {
  if (sqlite3_column_type(row, column) == SQLITE_BLOB) {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(row, column));
    std::u16string text(static_cast<std::size_t>(sqlite3_column_bytes(row, column)) / 2, u'\0');
    if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);
    return text;
  }
  const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(row, column));
  return text ? std::u16string(text, static_cast<std::size_t>(sqlite3_column_bytes16(row, column)) / 2)
              : std::u16string();
}

struct CloseDatabase {
  void operator()(sqlite3* database) const { sqlite3_close(database); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

}  // namespace

std::vector<StoredItem> read_stored_storage(const std::filesystem::path& database) {
  std::optional<std::string> image = read_regular_file(database);
  if (!image) return {};
  if (auto log = read_regular_file(std::filesystem::path(database).concat("-wal"))) apply_log(*image, *log);
  if (image->size() < 100) return {};
  // An image that says it is kept with a log is one SQLite reads from memory only when told it is not.
  (*image)[18] = (*image)[19] = 1;

  sqlite3* opened = nullptr;
  const int status = sqlite3_open_v2(":memory:", &opened, SQLITE_OPEN_READWRITE, nullptr);
  const std::unique_ptr<sqlite3, CloseDatabase> connection(opened);
  if (status != SQLITE_OK) return {};
  auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(image->size()));
  if (!copy) return {};
  std::memcpy(copy, image->data(), image->size());
  const auto size = static_cast<sqlite3_int64>(image->size());
  if (sqlite3_deserialize(connection.get(), "main", copy, size, size,
                          SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) != SQLITE_OK)
    return {};
  sqlite3_stmt* prepared = nullptr;
  if (sqlite3_prepare_v2(connection.get(), "SELECT key, value FROM ItemTable", -1, &prepared, nullptr) != SQLITE_OK)
    return {};
  const std::unique_ptr<sqlite3_stmt, FinalizeStatement> rows(prepared);
  std::vector<StoredItem> items;
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(rows.get())) == SQLITE_ROW)
    items.push_back({utf16_column(rows.get(), 0), utf16_column(rows.get(), 1)});
  if (step != SQLITE_DONE) return {};
  return items;
}

std::string storage_seed_script(std::span<const StoredItem> items) {
  // Every code unit outside printable ASCII as an escape, so lone surrogates stay what they were.
  const auto literal = [](std::string& script, const std::u16string& text) {
    static constexpr char HEX[] = "0123456789abcdef";
    script += '"';
    for (const char16_t unit : text) {
      if (unit >= 0x20 && unit < 0x7f && unit != u'"' && unit != u'\\') {
        script += static_cast<char>(unit);
      } else {
        script += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) script += HEX[(unit >> shift) & 0xf];
      }
    }
    script += '"';
  };
  std::string script = "for (const [key, value] of [";
  for (const StoredItem& item : items) {
    script += '[';
    literal(script, item.key);
    script += ',';
    literal(script, item.value);
    script += "],";
  }
  return script += "]) localStorage.setItem(key, value);";
}

}  // namespace pelu::shell
