/*
 * Maps time onto cells through each delay's part of the total, so the ratios between delays count,
 * not their size, and the frame numbers written to the cells never go backwards.
 */
#include "timing.hpp"

#include <algorithm>
#include <numeric>

namespace pelu::make {

std::array<std::size_t, SHEET_FRAMES> frame_cells(const std::vector<std::uint32_t>& delays_ms) {
  const std::size_t n = delays_ms.size();
  const double total = std::accumulate(delays_ms.begin(), delays_ms.end(), 0.0);
  std::array<std::size_t, SHEET_FRAMES> cells{};
  if (n > SHEET_FRAMES) {
    double start = 0;
    std::size_t frame = 0;
    for (std::size_t cell = 0; cell < SHEET_FRAMES; ++cell) {
      // frame and start carry over from cell to cell because this time only grows. With 32 delays
      // of 100 ms, cell 1 begins at 200 ms and takes frame 2.
      const double at = total * double(cell) / SHEET_FRAMES;
      while (frame + 1 < n && start + delays_ms[frame] <= at) start += delays_ms[frame++];
      cells[cell] = frame;
    }
    return cells;
  }
  // Every frame one cell, the other cells shared out by largest remainder of what each wants beyond one.
  std::vector<std::size_t> count(n, 1);
  std::vector<double> extra(n);
  double extra_total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    extra[i] = std::max(0.0, SHEET_FRAMES * double(delays_ms[i]) / total - 1);
    extra_total += extra[i];
  }
  const std::size_t spare = SHEET_FRAMES - n;
  std::vector<std::pair<double, std::size_t>> remainders;
  std::size_t given = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Delays of 100 and 300 ms want 4 and 12 cells, so extras of 3 and 11 take up the 14 spare.
    // When no frame wants more than one, the spare is split evenly.
    const double share = extra_total > 0 ? spare * extra[i] / extra_total : double(spare) / double(n);
    const auto whole = std::size_t(share);
    count[i] += whole;
    given += whole;
    remainders.push_back({share - double(whole), i});
  }
  // The larger remainder first; between equals, the earlier frame.
  std::ranges::stable_sort(remainders, [](const auto& a, const auto& b) { return a.first > b.first; });
  for (std::size_t k = 0; given < spare; ++k, ++given) ++count[remainders[k].second];
  std::size_t cell = 0;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t k = 0; k < count[i]; ++k) cells[cell++] = i;
  return cells;
}

}  // namespace pelu::make
