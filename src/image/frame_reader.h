// Reads frames from BMP and PNG files.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>

#include "image/frame_pixels.h"

namespace sprite2bmp {

/// A file that is no frame we can read; what() says why.
class FrameFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The largest frame side an archive can hold.
inline constexpr int kMaxFrameSide = 255;

/// What a pixel's alpha makes of it: below the threshold (0 to 255) it is kBackground, at or
/// above it has its colour. kNoAlphaThreshold: alpha 0 is kBackground, 255 its colour, and a
/// pixel between keeps its colour but is counted as half-transparent, for the caller to refuse.
inline constexpr int kNoAlphaThreshold = -1;
inline constexpr int kMaxAlphaThreshold = 255;

/// The pixels of alpha 1 to 254 that a frame read without a threshold has.
struct HalfTransparentPixels {
  std::size_t count = 0;
  int x = 0;  // the first, row by row from the top left
  int y = 0;
};

/// Reads a whole file: a BMP (bmp_reader.h: 1, 4, 8, 16, 24 or 32 bits per pixel, run-length
/// compressed or with bit fields; the fourth byte of a plain 32-bit pixel is its alpha, unless
/// it is 0 in every pixel: then the file has none) or a PNG of any colour type (16-bit channels
/// keep their high byte). An indexed picture (BMP of 1 to 8 bits, PNG palette image) also gives
/// its palette and every pixel's entry in it; an entry past the palette's end is refused.
/// Alpha goes by `alpha_threshold`. An empty file is a frame of 0 x 0 pixels. Throws
/// FrameFormatError for anything else, or a side over kMaxFrameSide; `frame` is then undefined.
HalfTransparentPixels ReadFrame(std::span<const std::uint8_t> file, FramePixels& frame,
                                int alpha_threshold = kNoAlphaThreshold);

/// ReadFrame() for a picture larger than a frame, such as a sprite sheet: sides up to 65,535
/// pixels and at most `max_pixels` in all.
HalfTransparentPixels ReadPicture(std::span<const std::uint8_t> file, FramePixels& picture,
                                  int alpha_threshold, std::uint64_t max_pixels);

/// ReadFrame() into a new frame; the other form reuses the memory of the frame before.
inline FramePixels ReadFrame(std::span<const std::uint8_t> file) {
  FramePixels frame;
  ReadFrame(file, frame);
  return frame;
}

}  // namespace sprite2bmp
