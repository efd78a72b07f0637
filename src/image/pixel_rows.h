// A picture in memory as frames store it, whatever the order of its rows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sprite2bmp {

/// 3 bytes per pixel (blue, green, red), `height` rows of `width` pixels; row y (0 at the top)
/// starts at top + y * stride, and stride may be negative.
struct PixelRows {
  int width = 0;
  int height = 0;
  const std::uint8_t* top = nullptr;
  std::ptrdiff_t stride = 0;

  const std::uint8_t* Row(int y) const { return top + y * stride; }
};

/// One byte per pixel (a palette entry), `height` rows of `width` pixels; row y (0 at the top)
/// starts at top + y * stride.
struct IndexRows {
  int width = 0;
  int height = 0;
  const std::uint8_t* top = nullptr;
  std::ptrdiff_t stride = 0;

  const std::uint8_t* Row(int y) const { return top + y * stride; }
};

}  // namespace sprite2bmp
