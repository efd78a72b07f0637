#include "archive/color_matcher.h"

#include <unordered_map>

namespace sprite2bmp {

ColorMatcher::ColorMatcher(const ColorTable& table) : table_(table) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Color color = table[i];
    if (color == kBackground || Exact(color) != kNoIndex) continue;
    std::uint32_t slot = Slot(color);
    while (slots_[slot] != 0) slot = (slot + 1) & kSlotMask;
    slots_[slot] = color | kUsed;
    indices_[slot] = static_cast<std::uint8_t>(i);
  }
}

int ColorMatcher::Nearest(Color color) const {
  int best = kNoIndex;
  int best_distance = 0;
  for (std::size_t i = 0; i < table_.size(); ++i) {
    const Color entry = table_[i];
    if (entry == kBackground) continue;
    const int red = RedOf(entry) - RedOf(color);
    const int green = GreenOf(entry) - GreenOf(color);
    const int blue = BlueOf(entry) - BlueOf(color);
    const int distance = red * red + green * green + blue * blue;
    if (best == kNoIndex || distance < best_distance) {
      best = static_cast<int>(i);
      best_distance = distance;
    }
  }
  return best;
}

IndexingResult IndexFrame(const FramePixels& frame, const ColorMatcher& matcher,
                          UnmatchedColors unmatched, IndexedFrame& out) {
  IndexingResult result;
  out.width = frame.width;
  out.height = frame.height;
  out.pixels.resize(frame.pixels.size());
  const Color* const in = frame.pixels.data();
  std::uint16_t* const indices = out.pixels.data();
  const std::size_t count = frame.pixels.size();
  std::size_t changed = 0;
  // Neighbours often share a colour: the last answer saves most look-ups.
  Color last_color = kBackground;
  std::uint16_t last_index = IndexedFrame::kTransparent;
  bool last_changed = false;
  std::unordered_map<Color, int> nearest;  // a search over all entries per colour is enough
  for (std::size_t i = 0; i < count; ++i) {
    const Color color = in[i];
    if (color != last_color) {
      int index = color == kBackground ? int{IndexedFrame::kTransparent} : matcher.Exact(color);
      last_changed = false;
      if (index == ColorMatcher::kNoIndex && unmatched == UnmatchedColors::kNearest) {
        const auto found = nearest.try_emplace(color, ColorMatcher::kNoIndex);
        if (found.second) found.first->second = matcher.Nearest(color);
        index = found.first->second;
        last_changed = true;
      }
      if (index == ColorMatcher::kNoIndex) {
        const auto width = static_cast<std::size_t>(frame.width);
        result.unmatched =
            UnmatchedPixel{static_cast<int>(i % width), static_cast<int>(i / width), color};
        return result;
      }
      last_color = color;
      last_index = static_cast<std::uint16_t>(index);
    }
    indices[i] = last_index;
    changed += last_changed;
  }
  result.changed = changed;
  return result;
}

}  // namespace sprite2bmp
