#include "archive/color_matcher.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace sprite2bmp {
namespace {

// What the look-up answers for kBackground: no entry, the pixel is uncovered.
constexpr int kUncovered = 0x100;

}  // namespace

ColorMatcher::ColorMatcher(const ColorTable& table) : table_(table) {
  // The colours to find, each with its lowest index.
  std::vector<std::pair<Color, int>> entries;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Color color = table[i];
    const bool seen = std::any_of(entries.begin(), entries.end(),
                                  [&](const auto& entry) { return entry.first == color; });
    if (color != kBackground && !seen) entries.emplace_back(color, static_cast<int>(i));
  }
  entries.emplace_back(kBackground, kUncovered);
  // At 2^13 slots for 257 colours a random odd multiplier works about once in 55 tries; a
  // larger table makes it likelier, and at 2^24 slots the multiplier 256 is the colour itself.
  constexpr Color kNoColor = 0xFFFF'FFFF;
  std::uint32_t candidate = 0x9E37'79B9u;
  for (unsigned bits = 13; bits <= 24; ++bits) {
    const std::size_t slots = std::size_t{1} << bits;
    for (int attempt = 0; attempt < 200; ++attempt) {
      candidate = candidate * 0x0019'660Du + 0x3C6E'F35Fu;
      multiplier_ = bits == 24 && attempt == 199 ? 256 : candidate | 1;
      shift_ = 32 - bits;
      keys_.assign(slots, kNoColor);
      indices_.assign(slots, kNoIndex);
      bool collided = false;
      for (const auto& [color, index] : entries) {
        const std::uint32_t slot = (color * multiplier_) >> shift_;
        collided = keys_[slot] != kNoColor;
        if (collided) break;
        keys_[slot] = color;
        indices_[slot] = static_cast<std::int16_t>(index);
      }
      if (!collided) return;
    }
  }
}

namespace {

int SquaredDistance(Color a, Color b) {
  const int red = RedOf(a) - RedOf(b);
  const int green = GreenOf(a) - GreenOf(b);
  const int blue = BlueOf(a) - BlueOf(b);
  return red * red + green * green + blue * blue;
}

}  // namespace

int ColorMatcher::Nearest(Color color) const {
  int best = kNoIndex;
  int best_distance = 0;
  for (std::size_t i = 0; i < table_.size(); ++i) {
    const Color entry = table_[i];
    if (entry == kBackground) continue;
    const int distance = SquaredDistance(entry, color);
    if (best == kNoIndex || distance < best_distance) {
      best = static_cast<int>(i);
      best_distance = distance;
    }
  }
  return best;
}

namespace {

// One loop per way of handling colours that no entry has, so that the common exact one stays
// small.
template <UnmatchedColors kUnmatched>
IndexingResult IndexPixels(const FramePixels& frame, const ColorMatcher& matcher, IndexFrame& out) {
  IndexingResult result;
  const Color* const in = frame.pixels.data();
  std::uint8_t* const entries = out.EntryRow(0);
  std::uint8_t* const coverage = out.CoverageRow(0);
  const std::size_t count = frame.pixels.size();
  const ColorMatcher::ExactLookup exact = matcher.Lookup();
  // A search over all entries per colour is enough: an index and its squared distance.
  std::unordered_map<Color, std::pair<int, int>> nearest;
  // Neighbours often share a colour: the last answer saves most look-ups.
  Color last_color = kBackground;
  // Kept in locals: a store through a byte pointer might otherwise reload them every pixel.
  const std::uint8_t uncovered = out.UncoveredIndex();
  std::uint8_t last_entry = uncovered;
  std::uint8_t last_covered = 0;
  bool last_changed = false;
  for (std::size_t i = 0; i < count; ++i) {
    const Color color = in[i];
    if (color != last_color) {
      int index = exact.Find(color);
      if constexpr (kUnmatched == UnmatchedColors::kNearest) {
        last_changed = index == ColorMatcher::kNoIndex;
        if (last_changed) {
          const auto found = nearest.try_emplace(color, ColorMatcher::kNoIndex, 0);
          if (found.second) {
            const int entry = matcher.Nearest(color);
            found.first->second = {entry, entry == ColorMatcher::kNoIndex
                                              ? 0
                                              : SquaredDistance(color, matcher.Entry(entry))};
          }
          index = found.first->second.first;
          result.largest_squared_distance =
              std::max(result.largest_squared_distance, found.first->second.second);
        }
      }
      if (index == ColorMatcher::kNoIndex) {
        const auto width = static_cast<std::size_t>(frame.width);
        result.unmatched =
            UnmatchedPixel{static_cast<int>(i % width), static_cast<int>(i / width), color};
        return result;
      }
      last_color = color;
      last_covered = index != kUncovered ? 1 : 0;
      last_entry = last_covered != 0 ? static_cast<std::uint8_t>(index) : uncovered;
    }
    entries[i] = last_entry;
    coverage[i] = last_covered;
    if constexpr (kUnmatched == UnmatchedColors::kNearest) {
      result.changed += last_changed;
      result.covered += color != kBackground;
    }
  }
  return result;
}

// Whether the frame is an indexed picture whose palette is the table, entry for entry as far as
// it goes: its entries are then the indices, and which of two equal entries a pixel used stays.
bool PaletteIsTable(const FramePixels& frame, const ColorMatcher& matcher) {
  if (frame.palette.empty() || frame.entries.size() != frame.pixels.size()) return false;
  for (std::size_t i = 0; i < frame.palette.size(); ++i) {
    if (frame.palette[i] != matcher.Entry(static_cast<int>(i))) return false;
  }
  return true;
}

IndexingResult TakeEntries(const FramePixels& frame, IndexFrame& out) {
  std::uint8_t* const entries = out.EntryRow(0);
  std::uint8_t* const coverage = out.CoverageRow(0);
  const std::uint8_t uncovered = out.UncoveredIndex();
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
    const bool covered = frame.pixels[i] != kBackground;
    entries[i] = covered ? frame.entries[i] : uncovered;
    coverage[i] = covered ? 1 : 0;
  }
  return {};
}

}  // namespace

IndexingResult MatchFrameColors(const FramePixels& frame, const ColorMatcher& matcher,
                                UnmatchedColors unmatched, IndexFrame& out) {
  out.SetSize(frame.width, frame.height);
  out.MarkDrawn({0, 0, frame.width, frame.height});
  if (PaletteIsTable(frame, matcher)) return TakeEntries(frame, out);
  return unmatched == UnmatchedColors::kNearest
             ? IndexPixels<UnmatchedColors::kNearest>(frame, matcher, out)
             : IndexPixels<UnmatchedColors::kFail>(frame, matcher, out);
}

}  // namespace sprite2bmp
