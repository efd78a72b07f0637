// Frames as the files people edit them in: BMP and PNG of every form the packer reads.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "support/bmp_reader.h"

namespace sprite2bmp::test_support {

enum class PngForm {
  kGray,        // 8-bit grey from the red channel
  kGrayAlpha,   // 8-bit grey and alpha
  kRgb,         // 8 bits per channel
  kRgba,        // 8 bits per channel and alpha
  kPalette,     // indexed, with a transparency chunk (at most 255 colours besides magenta)
  kRgb16,       // 16 bits per channel: the colour in the high bytes, noise in the low ones
  kPaletteCut,  // as kPalette, but its palette lacks the last colour that a pixel uses
};

/// `picture` as a PNG file. Forms with alpha, and kPalette, write magenta pixels as fully
/// transparent black, so only the alpha marks them; or, where `alphas` are given (one per
/// pixel), every pixel's colour with its alpha.
std::vector<std::uint8_t> EncodePng(const Picture& picture, PngForm form,
                                    std::span<const std::uint8_t> alphas = {});

/// `picture` as an uncompressed BMP file of 24 or 32 bits per pixel, rows bottom-up or
/// top-down. At 32 bits the fourth byte is `alphas` (one per pixel), or 0 in every pixel where
/// none are given. `bit_fields` (32 bits only): the pixels are red, green, blue and noise, as
/// bit masks without one for alpha say, not the usual blue, green, red.
std::vector<std::uint8_t> EncodeBmp(const Picture& picture, int bits, bool top_down,
                                    bool bit_fields = false,
                                    std::span<const std::uint8_t> alphas = {});

/// An indexed picture: per pixel (row by row from the top left) its entry in `palette`.
struct IndexedPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> entries;
  std::vector<Color> palette;
};

/// `picture` as a PNG palette image of `depth` bits per pixel (1, 2, 4 or 8; every entry must
/// fit), rows in order or Adam7-interlaced. `alphas` (per palette entry, may be shorter) become
/// its transparency chunk.
std::vector<std::uint8_t> EncodeIndexedPng(const IndexedPicture& picture, int depth,
                                           bool interlaced,
                                           std::span<const std::uint8_t> alphas = {});

/// `picture` as an uncompressed BMP of `bits` per pixel (1, 4 or 8), rows bottom-up or
/// top-down, its palette of palette.size() entries.
std::vector<std::uint8_t> EncodeIndexedBmp(const IndexedPicture& picture, int bits, bool top_down);

}  // namespace sprite2bmp::test_support
