// Where pictures go on a sprite sheet.
#pragma once

#include <cstdint>
#include <vector>

#include "image/pixel_box.h"

namespace sprite2bmp {

/// The most pixels a sheet may have: 1 GiB as RGBA, and as many as a browser's canvas may hold.
inline constexpr std::uint64_t kMaxSheetPixels = std::uint64_t{1} << 28;

struct SheetLayout {
  int width = 0;   // at least 1, so that the sheet is a picture even with nothing on it
  int height = 0;  // likewise
  /// Per picture, its place on the sheet; an empty picture gets the empty box at (0, 0).
  std::vector<PixelBox> places;

  std::uint64_t Pixels() const {
    return std::uint64_t{static_cast<unsigned>(width)} * static_cast<unsigned>(height);
  }
};

/// Places pictures of the given sizes (PixelBox::Width() x Height(), each side below 65,536;
/// empty ones take no room)
/// on one sheet without overlap, one pixel apart so that filtering never blends neighbours, in
/// rows of falling height on a sheet about as wide as high. The same sizes always give the same
/// layout.
SheetLayout LayOutSheet(const std::vector<PixelBox>& sizes);

/// Pictures laid out on several sheets, none wider or higher than a limit.
struct SheetPages {
  /// Per page, the pictures on it (numbers into the sizes, rising) ...
  std::vector<std::vector<std::size_t>> pictures;
  /// ... and its layout, whose places[i] is where pictures[i] goes.
  std::vector<SheetLayout> layouts;
};

/// Places the pictures that are not empty on as few sheets of at most `max_side` x `max_side`
/// as rows of falling height fill, one pixel apart; every picture's sides must be at most
/// `max_side`. Pictures that all fit on one such sheet get LayOutSheet()'s layout; a page
/// that LayOutSheet() would lay out within the limit gets that layout too. With nothing to
/// show there is one page of one pixel with no picture on it.
SheetPages LayOutPages(const std::vector<PixelBox>& sizes, int max_side);

}  // namespace sprite2bmp
