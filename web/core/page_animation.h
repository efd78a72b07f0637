// The animated PNG that --animate writes, made by sprite2bmp's own writer from the archive open
// in the page and handed out a few frames at a time, as the command line writes it, so that
// memory never holds it whole.
#pragma once

#include <cstddef>

#include "image/frame.h"
#include "image/png_encoder.h"
#include "page_archive.h"

namespace sprite2bmp {

class PageAnimation {
 public:
  explicit PageAnimation(PageArchive& archive) : archive_(archive) {}

  /// Begins the animation that --animate --fps `fps` --frames `first`-`last` writes; `piece`
  /// then holds its first bytes. Returns its number of frames: 0, and nothing begun, when the
  /// range or the rate is out of bounds or the frames have no pixels (the command line writes
  /// no file then).
  std::size_t Begin(std::size_t first, std::size_t last, unsigned fps, Bytes& piece);

  /// Draws and encodes frames `from` to `to` - 1 (at most to the last); `piece` then holds their
  /// bytes, and after the last frame the end of the file. A frame's bytes depend on its number
  /// alone, so that ranges can be made in any order, by any instance, and joined in order.
  /// Returns where the range ends.
  std::size_t Add(std::size_t from, std::size_t to, Bytes& piece);

 private:
  PageArchive& archive_;
  AnimationShape shape_;
  std::size_t first_ = 0;  // the image of the animation's frame 0
  Frame frame_;
  PngEncoder encoder_;
  Bytes png_;     // a frame's image data
  Bytes chunks_;  // a frame's chunks
};

}  // namespace sprite2bmp
