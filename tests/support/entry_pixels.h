// Frames of palette entries spelled out as one number per pixel, for tests that write them by
// hand or compare them whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/index_frame.h"

namespace sprite2bmp::test_support {

struct EntryPixels {
  /// A pixel that nothing covers.
  static constexpr std::uint16_t kUncovered = 0x100;

  int width = 0;
  int height = 0;
  std::vector<std::uint16_t> pixels;  // row by row from the top left
};

inline IndexFrame ToIndexFrame(const EntryPixels& spelled) {
  IndexFrame frame;
  frame.SetSize(spelled.width, spelled.height);
  frame.Clear();
  for (int y = 0; y < spelled.height; ++y) {
    for (int x = 0; x < spelled.width; ++x) {
      const std::uint16_t pixel =
          spelled.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(spelled.width) +
                         static_cast<std::size_t>(x)];
      if (pixel == EntryPixels::kUncovered) continue;
      frame.EntryRow(y)[x] = static_cast<std::uint8_t>(pixel);
      frame.CoverageRow(y)[x] = 1;
    }
  }
  frame.MarkDrawn({0, 0, spelled.width, spelled.height});
  return frame;
}

inline EntryPixels FromIndexFrame(const IndexFrame& frame) {
  EntryPixels spelled{frame.Width(), frame.Height(), {}};
  for (int y = 0; y < frame.Height(); ++y) {
    for (int x = 0; x < frame.Width(); ++x) {
      spelled.pixels.push_back(frame.Covered(x, y) ? frame.Entry(x, y) : EntryPixels::kUncovered);
    }
  }
  return spelled;
}

}  // namespace sprite2bmp::test_support
