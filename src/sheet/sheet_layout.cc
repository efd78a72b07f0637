/*
 * Places pictures on a sheet in rows, tallest first, and splits them over several pages when one
 * sheet would pass a side limit. LayOutPages() first tries LayOutSheet() on everything; failing
 * that, it fills pages with rows as wide as the limit, then lays each page out again by itself.
 * LayOutSheet() keeps one place per input, with a default box for an empty one, while the layouts
 * of pages hold places only for the pictures listed beside them.
 */
#include "sheet/sheet_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sprite2bmp {
namespace {

// Pixels left free between neighbours in a row and between rows; the sheet's outer edges get none.
constexpr int kGap = 1;

}  // namespace

namespace {

// The pictures that show, tallest first, so that each row's first picture sets the row's height.
std::vector<std::size_t> TallestFirst(const std::vector<PixelBox>& sizes) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    if (!sizes[i].Empty()) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (sizes[a].Height() != sizes[b].Height()) return sizes[a].Height() > sizes[b].Height();
    return sizes[a].Width() > sizes[b].Width();
  });
  return order;
}

bool Fits(const SheetLayout& layout, int max_side) {
  return layout.width <= max_side && layout.height <= max_side;
}

}  // namespace

SheetPages LayOutPages(const std::vector<PixelBox>& sizes, int max_side) {
  SheetPages pages;
  const SheetLayout whole = LayOutSheet(sizes);
  if (Fits(whole, max_side)) {
    pages.pictures.emplace_back();
    SheetLayout& layout = pages.layouts.emplace_back(whole);
    // The places are rebuilt without the empty pictures, so that places[k] belongs to pictures[k],
    // as on split pages.
    layout.places.clear();
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      if (sizes[i].Empty()) continue;
      pages.pictures.back().push_back(i);
      layout.places.push_back(whole.places[i]);
    }
    return pages;
  }
  // Rows as wide as a page may be, and a new page where the next row would not fit below.
  std::vector<std::size_t> page_of(sizes.size());
  std::vector<PixelBox> places(sizes.size());
  std::size_t page = 0;
  int x = 0;
  int y = 0;
  int row_height = 0;
  for (const std::size_t i : TallestFirst(sizes)) {
    const int width = sizes[i].Width();
    const int height = sizes[i].Height();
    // With max_side 100, a picture 40 wide at x = 61 would end at 101 and starts a new row. The
    // tests for x > 0 and y > 0 let a picture larger than max_side be placed at a page's start
    // instead of opening pages without end; that page is then larger than the limit.
    if (x > 0 && x + width > max_side) {
      y += row_height + kGap;
      x = 0;
      row_height = 0;
    }
    if (y > 0 && y + height > max_side) {
      ++page;
      y = 0;
      x = 0;
      row_height = 0;
    }
    page_of[i] = page;
    places[i] = {x, y, x + width, y + height};
    row_height = std::max(row_height, height);
    x += width + kGap;
  }
  pages.pictures.resize(page + 1);
  for (const std::size_t i : TallestFirst(sizes)) pages.pictures[page_of[i]].push_back(i);
  for (std::vector<std::size_t>& pictures : pages.pictures) {
    std::sort(pictures.begin(), pictures.end());
    std::vector<PixelBox> own;
    for (const std::size_t i : pictures) own.push_back(sizes[i]);
    // LayOutSheet() aims at a square and may need less room than the full-width rows, but it can
    // also pass the limit in height. Then the places from the rows are taken, and the size is
    // measured from them.
    SheetLayout layout = LayOutSheet(own);
    if (!Fits(layout, max_side)) {
      layout.width = 1;
      layout.height = 1;
      for (std::size_t k = 0; k < pictures.size(); ++k) {
        layout.places[k] = places[pictures[k]];
        layout.width = std::max(layout.width, layout.places[k].right);
        layout.height = std::max(layout.height, layout.places[k].bottom);
      }
    }
    pages.layouts.push_back(std::move(layout));
  }
  return pages;
}

SheetLayout LayOutSheet(const std::vector<PixelBox>& sizes) {
  SheetLayout layout;
  layout.places.assign(sizes.size(), PixelBox{});
  std::vector<std::size_t> order;
  std::int64_t area = 0;
  int widest = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    if (sizes[i].Empty()) continue;
    order.push_back(i);
    // The gap counts in the area, so that the square has room for it. Four 10 x 10 pictures give 4
    // * 121 = 484 and a side of 22: two fit in a row, at x = 0 and 11, the third would end at 32
    // and wraps, and the sheet comes to 21 x 21.
    area += std::int64_t{sizes[i].Width() + kGap} * (sizes[i].Height() + kGap);
    widest = std::max(widest, sizes[i].Width());
  }
  // Tallest first, so that each row's first picture sets the row's height.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (sizes[a].Height() != sizes[b].Height()) return sizes[a].Height() > sizes[b].Height();
    return sizes[a].Width() > sizes[b].Width();
  });
  const auto side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(area))));
  const int row_width = std::max(widest, side);

  int x = 0;
  int y = 0;
  int row_height = 0;
  // A sheet without visible pictures still measures 1 x 1, not 0 x 0.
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
