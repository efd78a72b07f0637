// A picture read by rows (ReadPngRows()) gathered into the whole picture that ReadPicture()
// gives, so that the tests and the frame reader's fuzz target compare the two.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "image/png_rows.h"

namespace sprite2bmp::test_support {

class GatheredRows final : public PictureRows {
 public:
  void Start(int width, int height, const std::vector<Color>& palette) override {
    picture.width = width;
    picture.height = height;
    picture.palette = palette;
  }
  void Row(int y, std::span<const Color> pixels, std::span<const std::uint8_t> entries) override {
    in_order = in_order && y == rows && pixels.size() == static_cast<std::size_t>(picture.width) &&
               entries.size() == (picture.palette.empty() ? 0 : pixels.size());
    ++rows;
    picture.pixels.insert(picture.pixels.end(), pixels.begin(), pixels.end());
    picture.entries.insert(picture.entries.end(), entries.begin(), entries.end());
  }

  FramePixels picture;
  int rows = 0;
  /// Each row came once, in order, as wide as the picture, with entries where it has a palette.
  bool in_order = true;
};

/// Reads `file` by rows into `rows`; false where the row reader declines it.
inline bool ReadByRows(std::span<const std::uint8_t> file, int alpha_threshold,
                       std::uint64_t max_pixels, GatheredRows& rows, HalfTransparentPixels& half) {
  std::size_t at = 0;
  const ReadBytes read = [&](std::uint8_t* out, std::size_t count) {
    const std::size_t take = std::min(count, file.size() - at);
    if (take > 0) std::memcpy(out, file.data() + at, take);
    at += take;
    return take;
  };
  try {
    half = ReadPngRows(read, alpha_threshold, max_pixels, rows);
    return true;
  } catch (const PngRowsDeclined&) {
    return false;
  }
}

}  // namespace sprite2bmp::test_support
