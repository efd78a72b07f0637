// Finds the palette index for a colour.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "archive/color_table.h"
#include "image/color.h"
#include "image/frame_pixels.h"
#include "image/index_frame.h"

namespace sprite2bmp {

class ColorMatcher {
 public:
  static constexpr int kNoIndex = -1;

  explicit ColorMatcher(const ColorTable& table);

  /// The table of exact colours, as a view small enough to live in registers: Find() gives the
  /// lowest index whose entry is exactly the colour, kNoIndex when none is.
  struct ExactLookup {
    std::uint32_t multiplier;
    unsigned shift;
    const Color* keys;
    const std::int16_t* indices;

    int Find(Color color) const {
      const std::uint32_t slot = (color * multiplier) >> shift;
      return keys[slot] == color ? indices[slot] : kNoIndex;
    }
  };
  ExactLookup Lookup() const { return {multiplier_, shift_, keys_.data(), indices_.data()}; }

  /// The lowest index whose entry is exactly `color`; kNoIndex when none is. The background
  /// colour has no index: those pixels are left uncovered.
  int ExactIndex(Color color) const {
    return color == kBackground ? kNoIndex : Lookup().Find(color);
  }

  /// The index whose entry lies nearest to `color`: the smallest sum of the squared differences
  /// of red, green and blue, the lowest index among equals. Entries of the background colour are
  /// never chosen; kNoIndex when every entry is one.
  int Nearest(Color color) const;

  /// The entry at `index`.
  Color Entry(int index) const { return table_[static_cast<std::size_t>(index)]; }

 private:
  // ExactLookup::Find() runs for every pixel: one multiplication and one probe into a table in
  // which every palette colour has a slot of its own (a multiplier is searched until none collide).
  std::uint32_t multiplier_ = 0;
  unsigned shift_ = 0;
  std::vector<Color> keys_;  // kNoColor in free slots
  std::vector<std::int16_t> indices_;

  ColorTable table_;
};

/// A pixel whose colour no palette entry has.
struct UnmatchedPixel {
  int x = 0;
  int y = 0;
  Color color = 0;
};

/// What becomes of a colour that no entry has.
enum class UnmatchedColors { kFail, kNearest };

struct IndexingResult {
  /// The first pixel, row by row, that found no index; `out` is incomplete then.
  std::optional<UnmatchedPixel> unmatched;
  /// Pixels that took the nearest entry's colour.
  std::size_t changed = 0;
  /// With kNearest: the pixels that are not kBackground, and the largest square of the RGB
  /// distance between a changed pixel's colour and its entry's.
  std::size_t covered = 0;
  int largest_squared_distance = 0;
};

/// Turns a frame's colours into entries: kBackground into an uncovered pixel, any other
/// colour into ColorMatcher::ExactIndex(), or else, with kNearest, ColorMatcher::Nearest(). An
/// indexed frame whose palette equals the table entry for entry (as far as the palette goes)
/// keeps its entries instead: every covered pixel the very index it used.
IndexingResult MatchFrameColors(const FramePixels& frame, const ColorMatcher& matcher,
                                UnmatchedColors unmatched, IndexFrame& out);

}  // namespace sprite2bmp
