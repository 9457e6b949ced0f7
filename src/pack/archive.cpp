/*
 * Opens a ZIP archive read-only from a descriptor or from memory, in two steps: a libzip source,
 * then the archive on top of it. Either step reports into the same error object, which becomes the
 * message.
 */
#include "pack/archive.hpp"

#include "pack/file_source.hpp"

namespace pelu::pack {
namespace {

std::string not_a_zip(zip_error_t* error) { return std::string("不是有效的 ZIP 角色包：") + zip_error_strerror(error); }

}  // namespace

std::expected<Archive, std::string> open_archive_fd(int fd) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = file_source_create(fd, &error);
  zip_t* archive = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  if (archive != nullptr) {
    zip_error_fini(&error);
    return Archive(archive);
  }
  // An opened archive owns its source; after a failed open it is still the caller's to free.
  if (source != nullptr) zip_source_free(source);  // closes fd
  // The text belongs to the error object, so it is copied before zip_error_fini.
  std::string message = not_a_zip(&error);
  zip_error_fini(&error);
  return std::unexpected(std::move(message));
}

std::expected<Archive, std::string> open_archive_bytes(std::span<const std::byte> bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer, which stays the caller's.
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
