// Reads a PNG picture a row at a time, so that a sprite sheet larger than memory allows is read
// in the room of a few rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <vector>

#include "image/color.h"
#include "image/frame_reader.h"

namespace sprite2bmp {

/// Fills up to `count` bytes at `out` with the file's next bytes and returns how many it gave;
/// fewer only at the end of the file.
using ReadBytes = std::function<std::size_t(std::uint8_t* out, std::size_t count)>;

/// A file that ReadPngRows() does not read: anything damaged or unusual, and interlaced
/// pictures. The caller reads it whole (ReadPicture()), which takes it or says what is wrong.
class PngRowsDeclined : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Where the rows go.
class PictureRows {
 public:
  virtual ~PictureRows() = default;
  /// Once, before the first row: the picture's size, and an indexed picture's palette (empty
  /// for a picture of colours).
  virtual void Start(int width, int height, const std::vector<Color>& palette) = 0;
  /// Row `y`, from the top: its colours and, for an indexed picture, its entries (else empty).
  virtual void Row(int y, std::span<const Color> pixels, std::span<const std::uint8_t> entries) = 0;
};

/// Reads the PNG file that `read` gives, if it is not interlaced, and hands `rows` every row as
/// ReadPicture() would give it in FramePixels, with the same alpha rule. It checks what
/// ReadPicture() checks: the CRC of every chunk up to IEND, the image data's Adler-32 and that it
/// inflates to exactly what the header needs, sides of 1 to 65,535 and at most `max_pixels`
/// pixels, an index past the palette. Returns the half-transparent pixels. Throws
/// PngRowsDeclined for what it does not read, possibly after some rows, which then stand for
/// nothing. The page's build declines every file and reads pictures whole.
HalfTransparentPixels ReadPngRows(const ReadBytes& read, int alpha_threshold,
                                  std::uint64_t max_pixels, PictureRows& rows);

}  // namespace sprite2bmp
