/*
 * Turns ZipEntry descriptions into archive bytes and makes the PNG and deflate payloads that fill
 * them. stored_entry and deflated_entry compute a true checksum and size; zip_archive copies those
 * fields without comparing them with the data, so a caller can change one in between to make the
 * headers lie. The archive grows in one string: local headers with their data, a central directory
 * built from the recorded offsets, then the end records.
 */
#include "zip_bytes.hpp"

#include <zlib.h>

#include <stdexcept>

namespace pelu::testing {
namespace {

constexpr std::uint64_t U32_MAX = 0xFFFF'FFFF;
constexpr std::uint64_t MIB = 1 << 20;

// Low byte first, with bits above the sixteenth dropped: put32 of 0x04034b50 comes out as 50 4b 03
// 04.
void put16(std::string& out, std::uint64_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint64_t v) {
  put16(out, v & 0xFFFF);
  put16(out, (v >> 16) & 0xFFFF);
}
void put64(std::string& out, std::uint64_t v) {
  put32(out, v & U32_MAX);
  put32(out, v >> 32);
}
// A field of all ones sends the reader to the ZIP64 extra field, so the exact value 0xFFFFFFFF
// counts as too large here and in zip64_extra.
std::uint64_t clamp32(std::uint64_t v) { return v >= U32_MAX ? U32_MAX : v; }

std::string raw_deflate(std::string_view content, int flush) {
  z_stream z{};
  // Negative window bits give raw deflate, as ZIP entries need, without the zlib header and
  // trailer.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  // deflateBound covers a finishing call; the 64 extra bytes leave room for a flush marker, since
  // one deflate call must take all the input.
  std::string out(deflateBound(&z, content.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  z.avail_in = static_cast<uInt>(content.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, flush);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != (flush == Z_FINISH ? Z_STREAM_END : Z_OK)) throw std::runtime_error("deflate failed");
  return out;
}

std::uint32_t crc_of(std::string_view content) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
}

// Values that do not fit the 32-bit fields, in the order of the ZIP64 extra field.
std::string zip64_extra(const ZipEntry& e, std::uint64_t offset, bool local) {
  std::string fields;
  // A local header must carry both sizes once it uses ZIP64, a central one just the values that
  // overflowed. A short stored entry declaring 4 GiB gets 16 bytes of values locally and, at a
  // small offset, 8 centrally.
  if (local || e.uncompressed_size >= U32_MAX) put64(fields, e.uncompressed_size);
  if (local || e.data.size() >= U32_MAX) put64(fields, e.data.size());
  if (!local && offset >= U32_MAX) put64(fields, offset);
  if (fields.empty()) return {};
  std::string extra;
  put16(extra, 0x0001);
  put16(extra, fields.size());
  return extra + fields;
}

bool needs_zip64(const ZipEntry& e) { return e.uncompressed_size >= U32_MAX || e.data.size() >= U32_MAX; }

}  // namespace

std::string png_sheet(std::uint64_t size, std::uint32_t width, std::uint32_t height) {
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((v >> shift) & 0xFF);
  png.resize(size < png.size() ? png.size() : size, '\0');
  return png;
}

std::string blank_png_sheet(std::uint64_t size) {
  const auto put32be = [](std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
  };
  const auto chunk = [&](std::string_view type, std::string_view data) {
    std::string out;
    put32be(out, std::uint32_t(data.size()));
    out.append(type).append(data);
    // A PNG chunk's CRC covers its type and data but not the four length bytes in front.
    put32be(out, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(out.data() + 4), uInt(out.size() - 4))));
    return out;
  };
  // Each row is a filter byte and 1024 four-byte RGBA pixels, 4097 bytes, all zero.
  const std::string rows(1024 * (1 + 1024 * 4), '\0');
  uLongf compressed_size = compressBound(uLong(rows.size()));
  std::string pixels(compressed_size, '\0');
  compress(reinterpret_cast<Bytef*>(pixels.data()), &compressed_size, reinterpret_cast<const Bytef*>(rows.data()),
           uLong(rows.size()));
  pixels.resize(compressed_size);
  const std::string head =
      std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", std::string("\0\0\x04\0\0\0\x04\0\x08\x06\0\0\0", 13));
  const std::string tail = chunk("IDAT", pixels) + chunk("IEND", "");
  const std::uint64_t bare = head.size() + tail.size();
  // A padding chunk costs 12 bytes for length, type and CRC, so a smaller gap stays unfilled and
  // the result is the bare PNG.
  if (size < bare + 12) return head + tail;
  return head + chunk("plPd", std::string(size - bare - 12, '\0')) + tail;
}

ZipEntry stored_entry(std::string name, std::string_view content) {
  return {std::move(name), std::string(content), 0, 0, crc_of(content), content.size()};
}

ZipEntry deflated_entry(std::string name, std::string_view content) {
  return {std::move(name), raw_deflate(content, Z_FINISH), 8, 0, crc_of(content), content.size()};
}

std::string deflated_zeros(std::uint64_t size) {
  // A full flush ends on a byte boundary and forgets earlier data, so copies can be joined end to
  // end; 4 GiB takes 4096 of them.
  const std::string chunk = raw_deflate(std::string(MIB, '\0'), Z_FULL_FLUSH);
  std::string out;
  out.reserve(chunk.size() * (size / MIB) + 2);
  for (std::uint64_t i = 0; i < size / MIB; ++i) out += chunk;
  out += std::string("\x03\x00", 2);  // final fixed-Huffman block holding only its end code
  return out;
}

std::string zip_archive(const std::vector<ZipEntry>& entries) {
  std::string out;
  std::vector<std::uint64_t> offsets;
  offsets.reserve(entries.size());
  for (const ZipEntry& e : entries) {
    offsets.push_back(out.size());
    const std::string extra = needs_zip64(e) ? zip64_extra(e, 0, true) : std::string();
    put32(out, 0x04034b50);
    put16(out, extra.empty() ? 20 : 45);
    put16(out, e.flags);
    put16(out, e.method);
    put32(out, 0);  // time and date
    put32(out, e.crc);
    // Both sizes are saturated together, even if one would fit, because the local extra field
    // holds both.
    put32(out, extra.empty() ? e.data.size() : U32_MAX);
    put32(out, extra.empty() ? e.uncompressed_size : U32_MAX);
    put16(out, e.name.size());
    put16(out, extra.size());
    out += e.name;
    out += extra;
    out += e.data;
  }
  const std::uint64_t cdir_offset = out.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ZipEntry& e = entries[i];
    const std::string extra = zip64_extra(e, offsets[i], false);
    put32(out, 0x02014b50);
    put16(out, 0x031e);  // made by Unix, 3.0
    put16(out, extra.empty() ? 20 : 45);
    put16(out, e.flags);
    put16(out, e.method);
    put32(out, 0);
    put32(out, e.crc);
    put32(out, clamp32(e.data.size()));
    put32(out, clamp32(e.uncompressed_size));
    put16(out, e.name.size());
    put16(out, extra.size());
    put16(out, 0);  // comment
    put16(out, 0);  // disk
    put16(out, 0);  // internal attributes
    put32(out, 0);  // external attributes
    put32(out, clamp32(offsets[i]));
    out += e.name;
    out += extra;
  }
  const std::uint64_t cdir_size = out.size() - cdir_offset;
  const std::uint64_t count = entries.size();
  // 0xFFFF is itself the marker for a count kept elsewhere, so 65535 entries already need the
  // ZIP64 records.
  if (count >= 0xFFFF || cdir_offset >= U32_MAX) {
    const std::uint64_t record_offset = out.size();
    put32(out, 0x06064b50);
    // Counts the record's bytes after this field: 56 in all, less 12 for the signature and this
    // size.
    put64(out, 44);
    put16(out, 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put64(out, count);
    put64(out, count);
    put64(out, cdir_size);
    put64(out, cdir_offset);
    put32(out, 0x07064b50);
    put32(out, 0);
    put64(out, record_offset);
    put32(out, 1);
  }
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, count >= 0xFFFF ? 0xFFFF : count);
  put16(out, count >= 0xFFFF ? 0xFFFF : count);
  put32(out, clamp32(cdir_size));
  put32(out, clamp32(cdir_offset));
  put16(out, 0);
  return out;
}

}  // namespace pelu::testing
