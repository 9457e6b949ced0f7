// Sheets drawn inside the tests: opaque squares in chosen frames, encoded by libspng.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pelu::check::testing {

struct TestSheet {
  std::vector<std::uint8_t> rgba = std::vector<std::uint8_t>(1024 * 1024 * 4, 0);

  // An opaque square of `size` pixels with its top-left corner at (x, y) of frame `frame` (1 to 16).
  TestSheet& square(int frame, int x, int y, int size = 64);
};

// The same square in the middle of every frame: nothing to find.
TestSheet steady_sheet();

struct Encoding {
  int bit_depth = 8;
  std::size_t text_bytes = 0;      // a tEXt chunk with this much text
  std::size_t trailing_bytes = 0;  // zeros after IEND
  bool animated = false;           // an acTL chunk before the image data
  std::size_t surplus_bytes = 0;   // one more IDAT chunk of this much data after the image's
};

std::string encode(const TestSheet& sheet, const Encoding& encoding = {});

}  // namespace pelu::check::testing
