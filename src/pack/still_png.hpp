// Whether a sheet is a picture the page can show: a PNG that decodes, and a still one (a browser
// plays an animated PNG by itself, which breaks the stepping of its frames).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pack/format.hpp"

namespace pelu::pack {

struct StillPngFault {
  bool animated = false;    // an acTL chunk before the image data
  std::string description;  // for a PNG that does not decode, libspng's words for the first fault
};

// The fault that keeps `png` from showing as a still picture of at most 1024 × 1024, or nullopt.
// With `rgba`, the picture is also kept there as 8-bit RGBA with straight alpha; without it, the
// rows are decoded one at a time and dropped, which costs a row's memory.
std::optional<StillPngFault> still_png_fault(std::string_view png, std::vector<std::uint8_t>* rgba = nullptr);

// "角色包的圖片無法顯示：" and the entry name of the first sheet of `pack` (sheets in PNG form), in
// the record's order, that is no still picture; nullopt when every sheet shows. The sheets are
// decoded on several threads at once.
std::optional<std::string> undisplayable_sheet_message(const LoadedPack& pack);

}  // namespace pelu::pack
