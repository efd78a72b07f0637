// An independent reader of the BMP files the tool writes, for checking them in tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/color.h"

namespace sprite2bmp::test_support {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<Color> pixels;  // row by row from the top left
  Color At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
  bool operator==(const Picture&) const = default;
};

/// Parses a bottom-up 24-bit BMP file, checking every header field and the zero padding.
/// On a malformed file returns false and says why in `error`.
bool ReadBmp(const std::vector<std::uint8_t>& file, Picture& picture, std::string& error);

}  // namespace sprite2bmp::test_support
