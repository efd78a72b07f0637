// What a pixel's alpha makes of it, shared by the readers of whole pictures and of rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/frame_reader.h"

namespace sprite2bmp {

/// Makes a pixel covered or not by its alpha, and counts the half-transparent ones.
class AlphaRule {
 public:
  explicit AlphaRule(int threshold) : threshold_(threshold) {}

  /// Whether the pixel at `index` (row by row from the top left) is covered.
  bool Covers(std::uint8_t alpha, std::size_t index) {
    if (threshold_ != kNoAlphaThreshold) return alpha >= threshold_;
    if (alpha != 0 && alpha != 255 && half_count_++ == 0) first_half_ = index;
    return alpha != 0;
  }

  HalfTransparentPixels Seen(int width) const {
    if (half_count_ == 0) return {};
    const auto columns = static_cast<std::size_t>(width);
    return {half_count_, static_cast<int>(first_half_ % columns),
            static_cast<int>(first_half_ / columns)};
  }

 private:
  int threshold_;
  std::size_t half_count_ = 0;
  std::size_t first_half_ = 0;
};

}  // namespace sprite2bmp
