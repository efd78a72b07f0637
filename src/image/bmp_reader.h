// Reads BMP files as editors write them: the 12-byte core header up to the 124-byte one, 1 to 32
// bits per pixel, run-length compression and bit fields; any header field that disagrees with
// the others or with the file is refused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "image/frame_pixels.h"

namespace sprite2bmp {

/// How a BMP file stores its pixels.
enum class BmpCoding {
  kIndexed,    // 1, 4 or 8 bits, palette entries packed in rows
  kRle8,       // 8-bit entries, run-length compressed
  kRle4,       // 4-bit entries, run-length compressed
  kBitFields,  // 16 or 32 bits a pixel, channels by their bit masks
  kBgr,        // 24 bits: blue, green, red
};

/// What a BMP file's headers say, checked against each other and the file's length.
struct BmpHeader {
  std::int64_t width = 0;
  std::int64_t height = 0;  // rows, stored bottom-up or top-down
  bool top_down = false;
  int bits = 0;
  BmpCoding coding = BmpCoding::kBgr;
  std::size_t palette_at = 0;
  std::size_t palette_size = 0;    // entries, for the indexed and run-length forms
  std::size_t palette_stride = 4;  // bytes an entry: 3 under a core header
  std::size_t pixels_at = 0;
  std::uint32_t image_size = 0;          // the header's size of the pixel data; 0 for unknown
  std::array<std::uint32_t, 4> masks{};  // red, green, blue, alpha (0: none); bit fields only
};

/// Whether `file` starts as a BMP file does.
bool IsBmp(std::span<const std::uint8_t> file);

/// The headers of a BMP file. Throws FrameFormatError for a form we do not read or fields that
/// disagree, naming the cause and what to do.
BmpHeader ReadBmpHeader(std::span<const std::uint8_t> file);

/// The pixels of `file`, whose headers are `header`, into `frame` (already sized); the indexed
/// and run-length forms also give their palette and entries. Pixels that run-length data skips
/// are kBackground (entry 0). `alphas` gets one alpha a pixel where the file has alpha, and is
/// left empty where it has none (alpha 0 in every pixel counts as none). Throws
/// FrameFormatError.
void ReadBmpPixels(std::span<const std::uint8_t> file, const BmpHeader& header, FramePixels& frame,
                   std::vector<std::uint8_t>& alphas);

}  // namespace sprite2bmp
