// Writes the seed corpora of the fuzz targets: small test-like manifests and packs, and the
// sample pack with its manifest when it exists. Usage: pelu-fuzz-seeds OUT_DIR [SAMPLE_PACK]
#include <zip.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "zip_bytes.hpp"

namespace fs = std::filesystem;
using namespace pelu::testing;

namespace {

// The smallest manifest in the corpus, with two keys. Most packs below reuse it, so a change here
// reaches their seeds as well as the minimal manifest.
const std::string MINIMAL = R"({"schema_version":"1.0","package_name":"cat"})";

const std::string FULL = R"({
  "schema_version": "1.2.3",
  "package_name": "snow_cat-2",
  "display_name": " 雪貓\u3000",
  "author": {"name": "x", "tags": [1, 2.5, null, true]},
  "loop_durations_ms": {"idle": 250, "sleeping": 60000, "walking": 60001, "jump": 9, "idle": 3000},
  "custom_actions": [
    {"id": "wave", "display_name": "揮手", "playback": "loop", "duration_ms": 1200,
     "sprite_path": "sprites/actions/wave.png"},
    {"id": "9lives", "display_name": "  \"nap\" \\ \u0001\u001f\b\f\n\r\t ", "playback": "one-shot", "duration_ms": 60000,
     "sprite_path": "sprites/actions/9lives.png", "extra": {}}
  ]
})";

// Pairs of seed file name and content. The names become files in one folder, so they must be
// unique, or a later seed would overwrite an earlier one. MINIMAL and FULL have to stay above this
// table, because its initialiser copies them. The huge number is 2^64, one more than an unsigned
// 64-bit integer can hold.
const std::vector<std::pair<std::string, std::string>> MANIFESTS = {
    {"minimal", MINIMAL},
    {"full", FULL},
    {"duplicate-key", R"({"schema_version":"1.0","package_name":"a","package_name":"b"})"},
    {"null-value", R"({"schema_version":"1.0","package_name":"a","display_name":null})"},
    {"bad-numbers",
     R"({"schema_version":"1.0","package_name":"a","loop_durations_ms":{"idle":-1,"walking":1.5,"dragging":1e3}})"},
    {"huge-number", R"({"schema_version":"1.0","package_name":"a","loop_durations_ms":{"idle":18446744073709551616}})"},
    {"escapes", R"({"schema_version":"1.\u0030","package_name":"a\"b","display_name":"\ud83d\ude00\n\t"})"},
    {"trailing", MINIMAL + " \r\n\t x"},
    {"bom", "\xef\xbb\xbf" + MINIMAL},
    {"action-missing-key",
     R"({"schema_version":"1.0","package_name":"a","custom_actions":[{"id":"w","display_name":"w","playback":"loop","duration_ms":300}]})"},
};

// Builds a manifest with one looping action per id. The ids go into the JSON unescaped, so they
// must contain no quote, backslash or control character. For "b-1" the sprite path becomes
// sprites/actions/b-1.png, which the pack using this manifest has to contain under the same name.
std::string action_manifest(const std::vector<std::string>& ids) {
  std::string actions;
  for (const std::string& id : ids) {
    // The comma goes before each object but the first, so the list has no trailing one.
    if (!actions.empty()) actions += ',';
    actions += R"({"id":")" + id + R"(","display_name":")" + id +
               R"(","playback":"loop","duration_ms":500,"sprite_path":"sprites/actions/)" + id + R"(.png"})";
  }
  return R"({"schema_version":"1.0","package_name":"cat","custom_actions":[)" + actions + "]}";
}

std::vector<std::pair<std::string, std::vector<ZipEntry>>> packs() {
  // Shared by most packs. One of them keeps only its first 23 bytes, one short of the 24 in which
  // a PNG states its signature, the IHDR length and type, and the width and height.
  const std::string sheet = png_sheet(24);
  ZipEntry encrypted = stored_entry("sprites/idle.png", sheet);
  // Bit 0 of the ZIP flags marks an entry as encrypted. The data itself stays plain, so only the
  // flag tells a reader so.
  encrypted.flags = 1;
  ZipEntry lying = deflated_entry("sprites/idle.png", png_sheet(4096));
  // Overwritten after the entry was built, so the declared size no longer follows from the
  // compressed data.
  lying.uncompressed_size = 100;
  return {
      {"minimal", {stored_entry("manifest.json", MINIMAL), stored_entry("sprites/idle.png", sheet)}},
      {"decodable", {stored_entry("manifest.json", MINIMAL), deflated_entry("sprites/idle.png", blank_png_sheet())}},
      {"full",
       {deflated_entry("manifest.json", FULL), stored_entry("sprites/", ""),
        deflated_entry("sprites/idle.png", png_sheet(300)), stored_entry("sprites/sleeping.png", sheet),
        stored_entry("sprites/walking.png", sheet), deflated_entry("sprites/dragging.png", sheet),
        stored_entry("sprites/actions/wave.png", sheet), deflated_entry("sprites/actions/9lives.png", sheet),
        stored_entry("readme.txt", "hello")}},
      {"actions",
       {stored_entry("manifest.json", action_manifest({"a", "b-1", "c_2"})), stored_entry("sprites/idle.png", sheet),
        stored_entry("sprites/actions/a.png", sheet), stored_entry("sprites/actions/b-1.png", sheet),
        stored_entry("sprites/actions/c_2.png", png_sheet(24, 512, 256))}},
      {"wrong-size-sleeping",
       {stored_entry("manifest.json", MINIMAL), stored_entry("sprites/idle.png", sheet),
        stored_entry("sprites/sleeping.png", png_sheet(24, 2048, 2048))}},
      {"short-sheet", {stored_entry("manifest.json", MINIMAL), stored_entry("sprites/idle.png", sheet.substr(0, 23))}},
      {"encrypted", {stored_entry("manifest.json", MINIMAL), encrypted}},
      {"declared-too-small", {stored_entry("manifest.json", MINIMAL), lying}},
      {"no-manifest", {stored_entry("Sprites/Idle.png", sheet)}},
  };
}

// A path that cannot be opened puts the stream in a failed state; the write then does nothing and
// the result is false.
bool write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The sample pack with each sheet cut to its first bytes: its names and manifest, small enough
// for the fuzzer (which caps inputs at 1 MiB). Empty when the sample cannot be read.
std::vector<ZipEntry> shrunk_sample(const fs::path& pack) {
  // Long enough to keep a PNG's width and height, which end at byte 24.
  constexpr std::size_t SHEET_PREFIX = 64;
  int error = 0;
  zip_t* archive = zip_open(pack.c_str(), ZIP_RDONLY, &error);
  if (!archive) return {};
  std::vector<ZipEntry> entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    // The raw flag returns the name's bytes as the archive holds them, without a character set
    // conversion, so unusual names survive into the seed.
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    if (!name || !file) continue;
    const bool whole = std::string_view(name) == "manifest.json";
    // The buffer is also the read limit: 1,048,576 bytes for the manifest, 64 for anything else.
    std::string content(whole ? (1u << 20) : SHEET_PREFIX, '\0');
    const zip_int64_t got = zip_fread(file, content.data(), content.size());
    zip_fclose(file);
    // Cuts the buffer to what was read: a 10-byte file keeps 10 bytes, and a read error, reported
    // as -1, gives an empty entry instead of a run of zeros.
    content.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    // The manifest has to be deflated here, since manifest_of looks only at entries with method 8.
    entries.push_back(whole ? deflated_entry(name, content) : stored_entry(name, content));
  }
  // Closes the archive without writing anything back to the sample.
  zip_discard(archive);
  return entries;
}

// Recovers the manifest's text from the entries of shrunk_sample. Without a deflated
// manifest.json, or when inflating fails, the result is empty and main writes no manifest seed for
// the sample.
std::string manifest_of(const std::vector<ZipEntry>& entries) {
  for (const ZipEntry& e : entries)
    if (e.name == "manifest.json" && e.method == 8) {
      z_stream z{};
      std::string out(e.uncompressed_size, '\0');
      // Negative window bits select raw deflate data, which is how ZIP stores it; with a positive
      // value zlib would expect its own header and fail.
      if (inflateInit2(&z, -15) != Z_OK) return {};
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(e.data.data()));
      z.avail_in = static_cast<uInt>(e.data.size());
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      // One call is enough, because the output buffer already has the entry's full declared size.
      const int rc = inflate(&z, Z_FINISH);
      inflateEnd(&z);
      return rc == Z_STREAM_END ? out : std::string();
    }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR [SAMPLE_PACK]\n", argv[0]);
    return 2;
  }
  const fs::path manifests = fs::path(argv[1]) / "manifest";
  const fs::path loader = fs::path(argv[1]) / "loader";
  // This overload throws when a folder cannot be made, so nothing is written in that case.
  fs::create_directories(manifests);
  fs::create_directories(loader);
  bool ok = true;
  // The &= does not short-circuit: after one failed write the remaining seeds are still written,
  // and the exit status becomes 1 at the end.
  for (const auto& [name, text] : MANIFESTS) ok &= write_file(manifests / name, text);
  for (const auto& [name, entries] : packs()) ok &= write_file(loader / name, zip_archive(entries));
  // A sample path that does not exist is passed over and leaves the exit status alone.
  if (argc > 2 && fs::is_regular_file(argv[2])) {
    const std::vector<ZipEntry> sample = shrunk_sample(argv[2]);
    if (!sample.empty()) ok &= write_file(loader / "sample", zip_archive(sample));
    if (const std::string text = manifest_of(sample); !text.empty()) ok &= write_file(manifests / "sample", text);
  }
  if (!ok) std::fprintf(stderr, "could not write the seeds under %s\n", argv[1]);
  return ok ? 0 : 1;
}
