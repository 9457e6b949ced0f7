// pelu-bench-make-packs DIR: the two large packs of the app benchmark, the same bytes on every run.
//
//   big.pelupack.zip  four state sheets of about 4 MiB and twenty action sheets of about 3 MiB,
//                     all of them pixels: noise of 8 bits per byte (which zlib stores) or of
//                     5.3 bits (Huffman-coded), deflated into the archive as an authoring tool would;
//   max.pelupack.zip  the same images, each padded with a private ancillary chunk ahead of its
//                     pixels to the largest sizes a pack may have (32 MiB per state sheet, 64 MiB of
//                     action sheets in all).
//
// Every cell of a sheet holds a square of one colour of its own, which the benchmark looks for on
// the screen to know that sheet is shown. The sheets are also written as files (DIR/<pack>/...)
// for the anchors, and DIR/packs.json describes both packs.
#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

constexpr int EDGE = 1024;
constexpr int CELL = EDGE / 4;
constexpr int MARK = 32;  // edge of the colour square in each cell
constexpr std::uint64_t STATE_MAX_BYTES = 33'554'432;
constexpr std::uint64_t ACTIONS_TOTAL_MAX_BYTES = 67'108'864;
constexpr int ACTION_COUNT = 20;
constexpr unsigned ACTION_LEVELS = 40;  // about 5.3 bits a byte: a 3 MiB sheet
constexpr const char* STATES[] = {"idle", "sleeping", "walking", "dragging"};
constexpr int STATE_CYCLE_MS[] = {3000, 5000, 1200, 1200};

struct Random {
  std::uint64_t state;
  std::uint64_t next() {  // splitmix64
    std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
};

// Fully saturated hues 15 degrees apart: any two differ by at least 64 in one channel.
std::uint32_t marker_colour(int index) {
  const int hue = (index * 15) % 360;
  const int sector = hue / 60;
  const int rise = (hue % 60) * 255 / 60;
  int r = 0, g = 0, b = 0;
  switch (sector) {
    case 0: r = 255, g = rise; break;
    case 1: r = 255 - rise, g = 255; break;
    case 2: g = 255, b = rise; break;
    case 3: g = 255 - rise, b = 255; break;
    case 4: r = rise, b = 255; break;
    default: r = 255, b = 255 - rise; break;
  }
  return static_cast<std::uint32_t>(r << 16 | g << 8 | b);
}

void put_be32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

void put_chunk(Bytes& out, const char* type, const Bytes& body) {
  put_be32(out, static_cast<std::uint32_t>(body.size()));
  const std::size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  put_be32(out, static_cast<std::uint32_t>(crc32(0, out.data() + type_at, static_cast<uInt>(4 + body.size()))));
}

// Noise of `levels` equally likely values per byte (alpha included), the marker square opaque in
// every cell.
Bytes scanlines(std::uint32_t marker, unsigned levels, std::uint64_t seed) {
  Random random{seed};
  Bytes raw;
  raw.reserve(static_cast<std::size_t>(EDGE) * (1 + 4 * EDGE));
  const int mark_from = (CELL - MARK) / 2;
  for (int y = 0; y < EDGE; ++y) {
    raw.push_back(0);
    for (int x = 0; x < EDGE; ++x) {
      const bool marked =
          x % CELL >= mark_from && x % CELL < mark_from + MARK && y % CELL >= mark_from && y % CELL < mark_from + MARK;
      if (marked) {
        raw.insert(raw.end(), {static_cast<unsigned char>(marker >> 16), static_cast<unsigned char>(marker >> 8),
                               static_cast<unsigned char>(marker), 255});
        continue;
      }
      for (int channel = 0; channel < 4; ++channel) {
        const unsigned value = static_cast<unsigned>(random.next() % levels);
        // Alpha counts down from opaque, so lower entropy gives a mostly solid sprite.
        raw.push_back(static_cast<unsigned char>(channel == 3 ? 255 - value : value));
      }
    }
  }
  return raw;
}

Bytes png(const Bytes& raw, std::uint64_t padded_to, std::uint64_t seed) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  put_be32(header, EDGE);
  put_be32(header, EDGE);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, no filter, not interlaced
  put_chunk(out, "IHDR", header);
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes pixels(size);
  compress2(pixels.data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_SPEED);
  pixels.resize(size);
  const std::uint64_t unpadded = out.size() + 12 + pixels.size() + 12;
  if (padded_to > unpadded + 12) {
    Bytes padding(padded_to - unpadded - 12);
    Random random{seed ^ 0xA5A5A5A5u};
    for (std::size_t at = 0; at < padding.size(); ++at) padding[at] = static_cast<unsigned char>(random.next());
    put_chunk(out, "plPd", padding);  // ancillary, private, safe to copy: decoders skip it
  }
  put_chunk(out, "IDAT", pixels);
  put_chunk(out, "IEND", {});
  return out;
}

struct Sheet {
  std::string entry;  // path inside the archive
  std::string name;   // state name or action id
  std::uint32_t colour;
  Bytes data;
  int cycle_ms;
  bool loop;
};

std::string manifest(const std::vector<Sheet>& sheets, const char* name) {
  std::string json = std::string(R"({"schema_version":"1.0","package_name":"bench-)") + name +
                     R"(","display_name":"Bench )" + name + R"(","loop_durations_ms":{)";
  for (int i = 0; i < 4; ++i)
    json += std::string(i ? "," : "") + "\"" + STATES[i] + "\":" + std::to_string(STATE_CYCLE_MS[i]);
  json += R"(},"custom_actions":[)";
  for (std::size_t i = 4; i < sheets.size(); ++i) {
    const Sheet& s = sheets[i];
    json += std::string(i > 4 ? "," : "") + R"({"id":")" + s.name + R"(","display_name":"動作 )" +
            std::to_string(i - 3) + R"(","playback":")" + (s.loop ? "loop" : "one-shot") + R"(","duration_ms":)" +
            std::to_string(s.cycle_ms) + R"(,"sprite_path":")" + s.entry + R"("})";
  }
  return json + "]}";
}

bool write_archive(const fs::path& path, const std::string& manifest_text, const std::vector<Sheet>& sheets) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) return false;
  auto add = [&](const std::string& name, const void* data, std::size_t size) {
    zip_source_t* source = zip_source_buffer(archive, data, size, 0);
    const zip_int64_t index = source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    return index >= 0 && zip_set_file_compression(archive, index, ZIP_CM_DEFLATE, 1) == 0 &&
           zip_file_set_mtime(archive, index, 1735689600, 0) == 0;
  };
  bool ok = add("manifest.json", manifest_text.data(), manifest_text.size());
  for (const Sheet& s : sheets) ok = ok && add(s.entry, s.data.data(), s.data.size());
  if (!ok) {
    zip_discard(archive);
    return false;
  }
  return zip_close(archive) == 0;
}

std::string hex(std::uint32_t colour) {
  char text[8];
  std::snprintf(text, sizeof text, "%06x", colour);
  return text;
}

std::string describe(const fs::path& dir, const char* name, const std::vector<Sheet>& sheets) {
  const fs::path archive = dir / (std::string(name) + ".pelupack.zip");
  std::string json = "\"" + std::string(name) + "\":{\"path\":\"" + archive.string() +
                     "\",\"bytes\":" + std::to_string(fs::file_size(archive)) + ",\"sheets\":[";
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const Sheet& s = sheets[i];
    json += std::string(i ? "," : "") + "{\"name\":\"" + s.name + "\",\"kind\":\"" + (i < 4 ? "state" : "action") +
            "\",\"file\":\"" + (dir / name / (s.name + ".png")).string() +
            "\",\"bytes\":" + std::to_string(s.data.size()) + ",\"colour\":\"" + hex(s.colour) +
            "\",\"cycle_ms\":" + std::to_string(s.cycle_ms) + ",\"loop\":" + (s.loop ? "true" : "false") + "}";
  }
  return json + "]}";
}

bool write_pack(const fs::path& dir, const char* name, const std::vector<Sheet>& sheets) {
  fs::create_directories(dir / name);
  for (const Sheet& s : sheets) {
    std::ofstream file(dir / name / (s.name + ".png"), std::ios::binary);
    file.write(reinterpret_cast<const char*>(s.data.data()), static_cast<std::streamsize>(s.data.size()));
    if (!file) return false;
  }
  return write_archive(dir / (std::string(name) + ".pelupack.zip"), manifest(sheets, name), sheets);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const fs::path dir = fs::absolute(argv[1]);
  fs::create_directories(dir);
  std::vector<Sheet> big, max;
  for (int i = 0; i < 4 + ACTION_COUNT; ++i) {
    const bool state = i < 4;
    Sheet sheet;
    sheet.name = state ? STATES[i] : (i - 3 < 10 ? "a0" : "a") + std::to_string(i - 3);
    sheet.entry = state ? "sprites/" + sheet.name + ".png" : "sprites/actions/" + sheet.name + ".png";
    sheet.colour = marker_colour(i);
    sheet.cycle_ms = state ? STATE_CYCLE_MS[i] : 1000 + 100 * (i - 4);
    sheet.loop = state || i % 2 == 0;
    const Bytes raw = scanlines(sheet.colour, state ? 256 : ACTION_LEVELS, static_cast<std::uint64_t>(i + 1));
    sheet.data = png(raw, 0, static_cast<std::uint64_t>(i + 1));
    big.push_back(sheet);
    sheet.data =
        png(raw, state ? STATE_MAX_BYTES : ACTIONS_TOTAL_MAX_BYTES / ACTION_COUNT, static_cast<std::uint64_t>(i + 1));
    max.push_back(std::move(sheet));
  }
  if (!write_pack(dir, "big", big) || !write_pack(dir, "max", max)) {
    std::fprintf(stderr, "cannot write the packs into %s\n", dir.c_str());
    return 1;
  }
  std::ofstream json(dir / "packs.json");
  json << "{" << describe(dir, "big", big) << "," << describe(dir, "max", max) << "}\n";
  return json ? 0 : 1;
}
