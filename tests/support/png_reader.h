// An independent reader of the PNG files the tool writes, for checking them in tests: a decoder
// from another library than the one that writes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/bmp_reader.h"

namespace sprite2bmp::test_support {

struct PngPicture {
  Picture colors;                   // red, green and blue of every pixel, as Picture holds them
  std::vector<std::uint8_t> alpha;  // row by row from the top left
  bool indexed = false;             // stored as colour indices
};

/// Decodes a PNG file to 8-bit RGBA. On a file that does not decode returns false and says why
/// in `error`.
bool ReadPng(const std::vector<std::uint8_t>& file, PngPicture& picture, std::string& error);

/// What an 8-bit indexed PNG file holds, as stored: its palette, the alpha of its transparency
/// chunk and each pixel's value, row by row from the top left.
struct IndexedPng {
  int width = 0;
  int height = 0;
  std::vector<Color> palette;
  std::vector<std::uint8_t> alpha;  // empty without a transparency chunk
  std::vector<std::uint8_t> values;
};

/// Reads an 8-bit indexed PNG file chunk by chunk; its rows must be stored with filter None. On
/// any other file returns false and says why in `error`.
bool ReadIndexedPng(const std::vector<std::uint8_t>& file, IndexedPng& picture, std::string& error);

}  // namespace sprite2bmp::test_support
