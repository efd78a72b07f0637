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

/// A PNG file of width x height RGB pixels whose image data inflates to `inflated` zero bytes,
/// however many its size needs.
std::vector<std::uint8_t> InflationBombPng(int width, int height, std::size_t inflated);

/// `picture` as a PNG palette image of `depth` bits per pixel (1, 2, 4 or 8; every entry must
/// fit), rows in order or Adam7-interlaced. `alphas` (per palette entry, may be shorter) become
/// its transparency chunk.
std::vector<std::uint8_t> EncodeIndexedPng(const IndexedPicture& picture, int depth,
                                           bool interlaced,
                                           std::span<const std::uint8_t> alphas = {});

/// `picture` as an uncompressed BMP of `bits` per pixel (1, 4 or 8), rows bottom-up or
/// top-down, its palette of palette.size() entries.
std::vector<std::uint8_t> EncodeIndexedBmp(const IndexedPicture& picture, int bits, bool top_down);

/// The parts of a BMP file that its writer chooses; AssembleBmp() lays them out after the file
/// header, with the offset of the pixels, the colour count and the sizes filled in.
struct BmpParts {
  int header_size = 40;  // 12, 40, 52, 56, 108 or 124
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative: rows top-down
  int bits = 8;
  std::uint32_t compression = 0;
  /// Red, green, blue (and alpha) masks: in the header as far as it has room, the rest after it.
  std::vector<std::uint32_t> masks{};
  /// 3 bytes an entry under a 12-byte header, 4 under the others.
  std::vector<Color> palette{};
  std::vector<std::uint8_t> pixels{};  // as stored
};

std::vector<std::uint8_t> AssembleBmp(const BmpParts& parts);

/// Pixel values, row by row from the top, as the rows of a BMP of `bits` per pixel: packed from
/// the highest bits below 8 bits, else little-endian (24 bits: 0xRRGGBB), each row padded to a
/// multiple of 4 bytes, bottom-up or top-down.
std::vector<std::uint8_t> BmpRows(int width, std::span<const std::uint32_t> values, int bits,
                                  bool top_down);

/// `picture` as a run-length compressed BMP (`bits` 8 or 4), rows bottom-up. `seed` picks how
/// each stretch is written: runs of one entry (at 4 bits, of two in turn), absolute runs padded
/// to whole pairs of bytes, and for pixels whose entry is `skipped` (-1: none) moves right and
/// up, early ends of rows and an early end of the picture that leave them uncovered.
std::vector<std::uint8_t> EncodeRunLengthBmp(const IndexedPicture& picture, int bits,
                                             std::uint32_t seed, int skipped = -1);

}  // namespace sprite2bmp::test_support
