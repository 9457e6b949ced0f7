#include "pack/archive.hpp"

#include <unistd.h>

namespace pelu::pack {
namespace {

std::string not_a_zip(zip_error_t* error) { return std::string("不是有效的 ZIP 角色包：") + zip_error_strerror(error); }

}  // namespace

std::expected<Archive, std::string> open_archive_fd(int fd) {
  int code = ZIP_ER_OK;
  zip_t* archive = zip_fdopen(fd, 0, &code);
  if (archive != nullptr) return Archive(archive);  // libzip owns fd from here on
  close(fd);  // on failure libzip leaves fd untouched
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string message = not_a_zip(&error);
  zip_error_fini(&error);
  return std::unexpected(std::move(message));
}

std::expected<Archive, std::string> open_archive_bytes(std::span<const std::byte> bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  if (archive != nullptr) {
    zip_error_fini(&error);
    return Archive(archive);
  }
  if (source != nullptr) zip_source_free(source);
  std::string message = not_a_zip(&error);
  zip_error_fini(&error);
  return std::unexpected(std::move(message));
}

}  // namespace pelu::pack
