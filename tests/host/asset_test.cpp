/*
 * Checks how a request path leads to page bytes: the path picks an entry from a table of
 * compressed assets, and that entry is then decompressed to its original text. Paths without an
 * entry of their own get the document, and a table without a document gives a null pointer.
 * Streams that are damaged or disagree with their recorded size have to fail with an error. The
 * media type table is tested apart from this, from the path alone. The tests make their own
 * compressed data at run time, so they depend on no built page.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/asset.hpp"
#include "shell/media_type.hpp"

namespace pelu {
namespace {

// The encoder reads `size` as the room in the buffer and overwrites it with the bytes written, so
// the buffer starts at the worst-case length and is trimmed afterwards. Untrimmed, the stream
// would carry trailing bytes that are not part of it.
std::vector<unsigned char> brotli(const std::string& text) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()));
  std::size_t size = out.size();
  BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

const std::string DOCUMENT = "<!doctype html><div id=\"root\"></div>";
const std::string SCRIPT = "render(document.getElementById('root'));";

TEST(PageAssets, RequestPathsFindTheirEntryOrTheDocument) {
  const auto document = brotli(DOCUMENT);
  const auto script = brotli(SCRIPT);
  const shell::Asset assets[] = {
      {"/assets/index-abc.js", "text/javascript; charset=utf-8", script, SCRIPT.size()},
      {"/index.html", "text/html; charset=utf-8", document, DOCUMENT.size()},
  };
  // Matching is exact: another letter case, a trailing slash or a missing leading slash each turn
  // a script path into a request for the document.
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {"/index.html", "/index.html"},
      {"/assets/index-abc.js", "/assets/index-abc.js"},
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/settings", "/index.html"},
      {"/assets/INDEX-abc.js", "/index.html"},
      {"/assets/index-abc.js/", "/index.html"},
      {"assets/index-abc.js", "/index.html"},
  };
  for (const auto& [path, expected] : cases) {
    const shell::Asset* asset = shell::find_asset(assets, path);
    // This must stop the test, because the next line dereferences the pointer.
    ASSERT_NE(asset, nullptr) << path;
    EXPECT_EQ(asset->path, expected) << path;
  }
  EXPECT_EQ(shell::decompress_asset(*shell::find_asset(assets, "/nowhere")), DOCUMENT);
  EXPECT_EQ(shell::decompress_asset(*shell::find_asset(assets, "/assets/index-abc.js")), SCRIPT);
}

TEST(PageAssets, NoDocumentNoAnswer) {
  const auto script = brotli(SCRIPT);
  const shell::Asset assets[] = {{"/assets/index-abc.js", "text/javascript; charset=utf-8", script, SCRIPT.size()}};
  EXPECT_EQ(shell::find_asset(assets, "/index.html"), nullptr);
}

TEST(PageAssets, DamagedStreamIsAnErrorNotGarbage) {
  auto document = brotli(DOCUMENT);
  const auto truncated = std::vector<unsigned char>(document.begin(), document.end() - 4);
  // DOCUMENT is 36 bytes long, so the two wrong sizes are 37 and 35: a sound stream is refused
  // when its length differs by one byte either way.
  const struct {
    const char* name;
    std::vector<unsigned char> bytes;
    std::size_t size;
  } cases[] = {
      {"truncated", truncated, DOCUMENT.size()},
      {"size larger than the stream's", document, DOCUMENT.size() + 1},
      {"size smaller than the stream's", document, DOCUMENT.size() - 1},
      {"not brotli", std::vector<unsigned char>(DOCUMENT.begin(), DOCUMENT.end()), DOCUMENT.size()},
  };
  for (const auto& [name, bytes, size] : cases) {
    const shell::Asset asset{"/index.html", "text/html; charset=utf-8", bytes, size};
    auto result = shell::decompress_asset(asset);
    ASSERT_FALSE(result.has_value()) << name;
    EXPECT_EQ(result.error(), "頁面檔案已損壞：/index.html") << name;
  }
}

TEST(MediaTypes, ByExtension) {
  // The last extension decides, so `index.js.map` is JSON and not a script. `/assets/html` has no
  // dot and gets the general binary type, though its name ends in a known extension. Text types
  // and SVG carry a charset; the other images and the fonts do not.
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-yGrvJNVs.css", "text/css; charset=utf-8"},
      {"/assets/index-BHjUF-RO.js", "text/javascript; charset=utf-8"},
      {"/assets/chunk.mjs", "text/javascript; charset=utf-8"},
      {"/assets/index.js.map", "application/json; charset=utf-8"},
      {"/icon.svg", "image/svg+xml; charset=utf-8"},
      {"/assets/cat.png", "image/png"},
      {"/favicon.ico", "image/x-icon"},
      {"/assets/font.woff2", "font/woff2"},
      {"/assets/font.woff", "font/woff"},
      {"/LICENSE", "application/octet-stream"},
      {"/assets/html", "application/octet-stream"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(shell::media_type_for(path), expected) << path;
}

}  // namespace
}  // namespace pelu
