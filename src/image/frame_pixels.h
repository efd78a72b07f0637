// A frame as read from a picture file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/color.h"

namespace sprite2bmp {

/// Colours row by row from the top left; kBackground marks a pixel that nothing covers.
struct FramePixels {
  int width = 0;
  int height = 0;
  std::vector<Color> pixels;
  /// An indexed picture's palette (at most 256 colours), and per pixel its entry in it, row by
  /// row; both empty for a picture of colours. An uncovered pixel keeps the entry its file gives
  /// it, or 0 where the file gives none (run-length data that skips it).
  std::vector<Color> palette{};
  std::vector<std::uint8_t> entries{};

  Color At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

}  // namespace sprite2bmp
