// Page files compiled into the executable, each one Brotli stream, and how a request finds one.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace pelu::shell {

inline constexpr std::string_view DOCUMENT_PATH = "/index.html";

// Sent with every page file: the page runs only its own script and style, loads images only from its
// own origin and the data and blob URLs it makes of the sheets, and reaches no network at all.
inline constexpr std::string_view CONTENT_SECURITY_POLICY =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; font-src 'self'; "
    "connect-src 'none'; frame-src 'none'; worker-src 'none'; object-src 'none'; media-src 'none'; "
    "manifest-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

struct Asset {
  std::string_view path;        // the request path, e.g. "/assets/index.js"
  std::string_view media_type;  // what the response declares, charset included for text
  std::span<const unsigned char> brotli;
  std::size_t size = 0;  // bytes after decompression
};

// The entry for `path`; any path that names none gets the document, so nullptr only when that is missing too.
const Asset* find_asset(std::span<const Asset> assets, std::string_view path);

std::expected<std::string, std::string> decompress_asset(const Asset& asset);

}  // namespace pelu::shell
