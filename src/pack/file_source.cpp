// libzip's own file sources seek and read for every 8 KiB of deflated input, two system
// calls each; on a 192 MiB pack that is some 74,000 calls. This source reads ahead with
// pread instead, and hands large reads straight to the caller's buffer.
#include "pack/file_source.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

namespace pelu::pack {
namespace {

// This is both the size of the window and the limit from which a read bypasses it. Back-to-back
// reads of 8 KiB share one pread per 32 reads (262144 / 8192).
constexpr std::size_t READ_AHEAD_BYTES = 256 * 1024;

struct FileSource {
  int fd;
  std::uint64_t size;
  // The position is kept here because pread neither uses nor moves the descriptor's own.
  std::uint64_t offset = 0;
  std::unique_ptr<char[]> read_ahead = std::make_unique_for_overwrite<char[]>(READ_AHEAD_BYTES);
  // The window covers file bytes from read_ahead_start up to, not including, start + length.
  // Length 0 makes the first read miss it.
  std::uint64_t read_ahead_start = 0;
  std::size_t read_ahead_length = 0;
  zip_error_t error{};
};

// May return fewer bytes than asked, and 0 at the end of the file, so the caller has to loop. A
// failure is stored in source.error, where ZIP_SOURCE_ERROR picks it up later.
zip_int64_t read_at(FileSource& source, char* out, std::size_t length, std::uint64_t at) {
  for (;;) {
    const ssize_t got = pread(source.fd, out, length, static_cast<off_t>(at));
    if (got >= 0) return got;
    if (errno != EINTR) {
      zip_error_set(&source.error, ZIP_ER_READ, errno);
      return -1;
    }
  }
}

zip_int64_t read(FileSource& source, char* out, std::uint64_t wanted) {
  // The inner min keeps the subtraction from wrapping if the offset lies past the size; the length
  // is then 0.
  const std::uint64_t length = std::min(wanted, source.size - std::min(source.offset, source.size));
  std::uint64_t copied = 0;
  while (copied < length) {
    const std::uint64_t left = length - copied;
    const std::uint64_t read_ahead_end = source.read_ahead_start + source.read_ahead_length;
    zip_int64_t got = 0;
    if (source.offset >= source.read_ahead_start && source.offset < read_ahead_end) {
      got = static_cast<zip_int64_t>(std::min(left, read_ahead_end - source.offset));
      std::memcpy(out + copied, source.read_ahead.get() + (source.offset - source.read_ahead_start), got);
    } else if (left >= READ_AHEAD_BYTES) {
      // The window stays as it was, still matching its own range. A short result is fine, since
      // the loop asks for the rest.
      got = read_at(source, out + copied, left, source.offset);
    } else {
      const zip_int64_t filled = read_at(source, source.read_ahead.get(), READ_AHEAD_BYTES, source.offset);
      if (filled < 0) return -1;
      source.read_ahead_start = source.offset;
      source.read_ahead_length = static_cast<std::size_t>(filled);
      if (filled == 0) break;  // the file shrank under us; libzip reports the short read
      // Nothing is copied yet; the next pass finds the offset inside the new window.
      continue;
    }
    if (got < 0) return -1;
    if (got == 0) break;
    copied += static_cast<std::uint64_t>(got);
    source.offset += static_cast<std::uint64_t>(got);
  }
  return static_cast<zip_int64_t>(copied);
}

zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto& source = *static_cast<FileSource*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN: source.offset = 0; return 0;
    case ZIP_SOURCE_READ: return read(source, static_cast<char*>(data), length);
    // The descriptor stays open until ZIP_SOURCE_FREE, as libzip may open the source again.
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = static_cast<zip_stat_t*>(data);
      zip_stat_init(stat);
      stat->size = source.size;
      // libzip heeds only fields whose bit is set in valid.
      stat->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&source.error, data, length);
    case ZIP_SOURCE_FREE:
      close(source.fd);
      zip_error_fini(&source.error);
      delete &source;
      return 0;
    case ZIP_SOURCE_SEEK: {
      const zip_int64_t offset =
          zip_source_seek_compute_offset(source.offset, source.size, data, length, &source.error);
      // A target outside 0 to size leaves the offset unchanged, with the reason already in
      // source.error.
      if (offset < 0) return -1;
      source.offset = static_cast<std::uint64_t>(offset);
      return 0;
    }
    case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(source.offset);
    case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_SEEKABLE;
    default: zip_error_set(&source.error, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

}  // namespace

zip_source_t* file_source_create(int fd, zip_error_t* error) {
  struct stat status;
  if (fstat(fd, &status) != 0) {
    zip_error_set(error, ZIP_ER_READ, errno);
    close(fd);
    return nullptr;
  }
  // The size is fixed here, so bytes appended to the file later are never served.
  auto* source = new FileSource{.fd = fd, .size = static_cast<std::uint64_t>(status.st_size)};
  zip_error_init(&source->error);
  zip_source_t* zip_source = zip_source_function_create(callback, source, error);
  // Without a source libzip will never send ZIP_SOURCE_FREE, so its cleanup is repeated here.
  if (zip_source == nullptr) {
    close(fd);
    zip_error_fini(&source->error);
    delete source;
  }
  return zip_source;
}

}  // namespace pelu::pack
