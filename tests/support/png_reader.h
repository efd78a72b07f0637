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

}  // namespace sprite2bmp::test_support
