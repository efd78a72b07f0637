/*
 * Builds an animated PNG in pieces: Begin fixes the shape and the image of frame 0 and gives the
 * leading bytes, then Add draws and encodes a range of frames. Begin has to come first, because
 * Add reads the shape and first image it stores.
 */
#include "page_animation.h"

#include <algorithm>
#include <cstdint>

#include "convert/convert_run.h"
#include "image/color.h"

namespace sprite2bmp {

std::size_t PageAnimation::Begin(std::size_t first, std::size_t last, unsigned fps, Bytes& piece) {
  shape_ = {};
  const ArchiveIndex& index = archive_.Index();
  if (first > last || last >= index.image_count || fps < kMinAnimationFps ||
      fps > kMaxAnimationFps || !index.FrameHasPixels()) {
    return 0;
  }
  shape_.width = index.frame_width;
  shape_.height = index.frame_height;
  // Both ends count, so images 5 to 9 make 9 - 5 + 1 = 5 frames.
  shape_.frames = static_cast<std::uint32_t>(last - first + 1);
  shape_.fps = fps;
  shape_.transparent = kBackground;
  first_ = first;
  piece = AnimationStart(shape_);
  return shape_.frames;
}

std::size_t PageAnimation::Add(std::size_t from, std::size_t to, Bytes& piece) {
  to = std::min<std::size_t>(to, shape_.frames);
  piece.clear();
  for (std::size_t k = from; k < to; ++k) {
    archive_.Draw(first_ + k, frame_);
    encoder_.EncodeTrueColorData(frame_.Rows(), png_);
    AnimationFrame(shape_, static_cast<std::uint32_t>(k), png_, chunks_);
    piece.insert(piece.end(), chunks_.begin(), chunks_.end());
    // The end belongs to the last frame: with 10 frames, Add(8, 12) is cut to 8 and 9 and closes
    // the file.
    if (k + 1 == shape_.frames) {
      const Bytes end = AnimationEnd();
      piece.insert(piece.end(), end.begin(), end.end());
    }
  }
  return std::max(from, to);
}

}  // namespace sprite2bmp
