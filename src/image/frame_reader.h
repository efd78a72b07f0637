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

/// Reads a whole file: an uncompressed BMP of 24 or 32 bits per pixel (rows bottom-up or
/// top-down; the fourth byte of a 32-bit pixel is ignored) or a PNG of any colour type (16-bit
/// channels keep their high byte; a pixel of alpha 0 is kBackground). An empty file is a frame
/// of 0 x 0 pixels. Throws FrameFormatError for anything else, or a side over kMaxFrameSide;
/// `frame` is then undefined.
void ReadFrame(std::span<const std::uint8_t> file, FramePixels& frame);

/// ReadFrame() into a new frame; the other form reuses the memory of the frame before.
inline FramePixels ReadFrame(std::span<const std::uint8_t> file) {
  FramePixels frame;
  ReadFrame(file, frame);
  return frame;
}

}  // namespace sprite2bmp
