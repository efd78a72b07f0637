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

}  // namespace sprite2bmp::test_support
