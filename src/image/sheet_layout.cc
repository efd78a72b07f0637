/*
 * Packs boxes of different sizes into one sheet, in rows from the top left. A first pass drops the
 * empty ones and gathers area and greatest width, which fix the row width; a second places the
 * rest, tallest first. Places are stored by input index, so an empty box keeps a default place.
 */
#include "image/sheet_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sprite2bmp {
namespace {

constexpr int kGap = 1;

}  // namespace

SheetLayout LayOutSheet(const std::vector<PixelBox>& sizes) {
  SheetLayout layout;
  layout.places.assign(sizes.size(), PixelBox{});
  std::vector<std::size_t> order;
  std::int64_t area = 0;
  int widest = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    if (sizes[i].Empty()) continue;
    order.push_back(i);
    area += std::int64_t{sizes[i].Width() + kGap} * (sizes[i].Height() + kGap);
    widest = std::max(widest, sizes[i].Width());
  }
  // Tallest first, so that each row's first picture sets the row's height.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (sizes[a].Height() != sizes[b].Height()) return sizes[a].Height() > sizes[b].Height();
    return sizes[a].Width() > sizes[b].Width();
  });
  // Four 10x10 boxes count 11x11 each, 484 in all, so the side is 22: two fit, ending at 21, and
  // the third starts a row at y 11. The widest box sets the width when it exceeds the side.
  const auto side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(area))));
  const int row_width = std::max(widest, side);

  int x = 0;
  int y = 0;
  int row_height = 0;
  layout.width = 1;
  layout.height = 1;
  for (const std::size_t i : order) {
    const int width = sizes[i].Width();
    const int height = sizes[i].Height();
    if (x > 0 && x + width > row_width) {
      y += row_height + kGap;
      x = 0;
      row_height = 0;
    }
    layout.places[i] = {x, y, x + width, y + height};
    layout.width = std::max(layout.width, x + width);
    layout.height = std::max(layout.height, y + height);
    row_height = std::max(row_height, height);
    x += width + kGap;
  }
  return layout;
}

}  // namespace sprite2bmp
