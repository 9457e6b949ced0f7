/*
 * Picks a content type by comparing the end of a path, case-sensitively, with a fixed table, and
 * falls back to plain bytes.
 */
#include "shell/media_type.hpp"

#include <array>
#include <utility>

namespace pelu::shell {

std::string_view media_type_for(std::string_view path) {
  // The count must equal the rows: a spare slot would hold an empty extension, which every path
  // ends with, and so hide the fallback.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> BY_EXTENSION = {{
      {".html", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".json", "application/json; charset=utf-8"},
      {".map", "application/json; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".svg", "image/svg+xml; charset=utf-8"},
      {".png", "image/png"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
  }};
  for (const auto& [extension, type] : BY_EXTENSION)
    if (path.ends_with(extension)) return type;
  return "application/octet-stream";
}

}  // namespace pelu::shell
