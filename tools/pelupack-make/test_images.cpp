#include "test_images.hpp"

#include <gif_lib.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "pack/png_chunks.hpp"
#include "pack/rgba_png.hpp"

namespace pelu::make::testing {
namespace {

void fill_ellipse(Image& image, double cx, double cy, double rx, double ry, const std::uint8_t (&colour)[4]) {
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
      if (dx * dx + dy * dy <= 1) std::copy_n(colour, 4, image.pixel(x, y));
    }
  }
}

int write_string(GifFileType* gif, const GifByteType* bytes, int length) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), std::size_t(length));
  return length;
}

}  // namespace

Image figure(std::uint32_t width, std::uint32_t height, std::uint32_t size, double shift, double lift) {
  Image image(width, height);
  const double cx = width / 2.0 + shift, bottom = height - lift;
  fill_ellipse(image, cx, bottom - size / 2.0, size * 0.4, size / 2.0, {60, 150, 90, 255});
  for (const double side : {-1.0, 1.0})
    fill_ellipse(image, cx + side * size * 0.14, bottom - size * 0.62, size * 0.05, size * 0.07, {20, 30, 25, 255});
  return image;
}

Image breathing(std::uint32_t edge, std::uint32_t size, std::size_t frame, std::size_t count) {
  return figure(edge, edge, size, 0, 8 + 3 * std::sin(2 * M_PI * double(frame) / double(count)));
}

std::string gif_of(std::uint32_t width, std::uint32_t height, const std::vector<GifFrame>& frames) {
  // One palette of every opaque colour; index 0 is left for transparency.
  std::map<std::uint32_t, int> index;
  std::vector<GifColorType> colours(256, GifColorType{0, 0, 0});
  for (const auto& frame : frames) {
    for (std::size_t at = 0; at < frame.image.rgba.size(); at += 4) {
      const std::uint8_t* p = &frame.image.rgba[at];
      if (p[3] == 0) continue;
      const std::uint32_t key = p[0] << 16 | p[1] << 8 | p[2];
      if (index.contains(key)) continue;
      if (index.size() >= 255) throw std::runtime_error("too many colours for a GIF");
      const int at_index = int(index.size()) + 1;
      index[key] = at_index;
      colours[at_index] = {p[0], p[1], p[2]};
    }
  }
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, write_string, &error);
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, int(width), int(height), 8, 0, map);
  GifFreeMapObject(map);
  for (const auto& frame : frames) {
    GraphicsControlBlock control{frame.disposal, false, frame.delay_cs, 0};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
    EGifPutImageDesc(gif, int(frame.left), int(frame.top), int(frame.image.width), int(frame.image.height), false,
                     nullptr);
    std::vector<GifPixelType> line(frame.image.width);
    for (std::uint32_t y = 0; y < frame.image.height; ++y) {
      for (std::uint32_t x = 0; x < frame.image.width; ++x) {
        const std::uint8_t* p = frame.image.pixel(x, y);
        line[x] = p[3] == 0 ? 0 : GifPixelType(index.at(p[0] << 16 | p[1] << 8 | p[2]));
      }
      EGifPutLine(gif, line.data(), int(line.size()));
    }
  }
  EGifCloseFile(gif, &error);
  return out;
}

std::string webp_of(const std::vector<Image>& frames, int delay_ms) {
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  const int width = int(frames.front().width), height = int(frames.front().height);
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &options);
  int at = 0;
  for (const Image& image : frames) {
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.use_argb = 1;
    picture.width = width;
    picture.height = height;
    WebPPictureImportRGBA(&picture, image.rgba.data(), width * 4);
    WebPAnimEncoderAdd(encoder, &picture, at, &config);
    WebPPictureFree(&picture);
    at += delay_ms;
  }
  WebPAnimEncoderAdd(encoder, nullptr, at, nullptr);
  WebPData data;
  WebPDataInit(&data);
  WebPAnimEncoderAssemble(encoder, &data);
  std::string out(reinterpret_cast<const char*>(data.bytes), data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(encoder);
  return out;
}

std::string png_of(const Image& image) {
  auto png = pack::rgba_png(image.width, image.height, image.rgba);
  if (!png) throw std::runtime_error("spng encode");
  return std::move(*png);
}

std::string apng_of(std::uint32_t width, std::uint32_t height, const std::vector<ApngFrame>& frames,
                    bool hidden_default) {
  const auto image_data = [](const Image& image) {
    // The chunks view into the file, so it must outlive the loop.
    const std::string png = png_of(image);
    std::string data;
    for (const auto& chunk : pack::png_chunks(png))
      if (chunk.type == "IDAT") data.append(chunk.data);
    return data;
  };
  std::string out("\x89PNG\r\n\x1a\n");
  std::string header;
  pack::put_png_u32(header, width);
  pack::put_png_u32(header, height);
  header.append("\x08\x06\x00\x00\x00", 5);
  out += pack::png_chunk("IHDR", header);
  std::string control;
  pack::put_png_u32(control, std::uint32_t(frames.size()));
  pack::put_png_u32(control, 0);
  out += pack::png_chunk("acTL", control);
  std::uint32_t sequence = 0;
  if (hidden_default) out += pack::png_chunk("IDAT", image_data(Image(width, height)));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const ApngFrame& frame = frames[i];
    std::string fctl;
    pack::put_png_u32(fctl, sequence++);
    pack::put_png_u32(fctl, frame.image.width);
    pack::put_png_u32(fctl, frame.image.height);
    pack::put_png_u32(fctl, frame.x);
    pack::put_png_u32(fctl, frame.y);
    fctl.push_back(char(frame.delay_num >> 8));
    fctl.push_back(char(frame.delay_num));
    fctl.push_back(char(frame.delay_den >> 8));
    fctl.push_back(char(frame.delay_den));
    fctl.push_back(char(frame.dispose));
    fctl.push_back(char(frame.blend));
    out += pack::png_chunk("fcTL", fctl);
    if (i == 0 && !hidden_default) {
      out += pack::png_chunk("IDAT", image_data(frame.image));
      continue;
    }
    std::string fdat;
    pack::put_png_u32(fdat, sequence++);
    out += pack::png_chunk("fdAT", fdat + image_data(frame.image));
  }
  out += pack::png_chunk("IEND", "");
  return out;
}

}  // namespace pelu::make::testing
