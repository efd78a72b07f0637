/*
 * Checks how colours are turned into table indices: by exact lookup, by smallest distance, and for
 * whole frames under either rule. The tables place duplicates, ties and background entries at
 * known indices. A background entry is not offered as a match, and a background pixel in a frame
 * stays uncovered instead of being looked up.
 */
#include "archive/color_matcher.h"

#include <gtest/gtest.h>

#include "support/entry_pixels.h"

namespace sprite2bmp {
namespace {

constexpr std::uint16_t kClear = test_support::EntryPixels::kUncovered;

// As background entries are never matched, this serves as an empty table to which a test adds the
// few colours it needs.
ColorTable AllBackground() {
  ColorTable table;
  table.fill(kBackground);
  return table;
}

TEST(ColorMatcherTest, ExactTakesTheLowestIndexAndNeverTheBackground) {
  ColorTable table{};
  for (std::size_t i = 0; i < table.size(); ++i)
    table[i] = MakeColor(0, 0, static_cast<std::uint8_t>(i));
  table[200] = table[20] = table[90] = MakeColor(1, 2, 3);
  table[5] = kBackground;
  const ColorMatcher matcher(table);
  EXPECT_EQ(matcher.ExactIndex(MakeColor(1, 2, 3)), 20);
  EXPECT_EQ(matcher.ExactIndex(MakeColor(0, 0, 255)), 255);
  EXPECT_EQ(matcher.ExactIndex(MakeColor(0, 0, 0)), 0);
  // Blue 20 stood at index 20 until that entry was overwritten above, so no entry has this colour
  // now.
  EXPECT_EQ(matcher.ExactIndex(MakeColor(0, 0, 20)), ColorMatcher::kNoIndex)
      << "entry 20 was replaced";
  EXPECT_EQ(matcher.ExactIndex(kBackground), ColorMatcher::kNoIndex);
}

TEST(ColorMatcherTest, NearestBySquaredDistanceLowestOnTiesNeverTheBackground) {
  ColorTable table = AllBackground();
  table[3] = MakeColor(10, 10, 10);
  table[9] = MakeColor(20, 20, 20);
  table[40] = MakeColor(10, 10, 10);
  table[200] = MakeColor(25, 0, 0);
  const ColorMatcher matcher(table);
  // Entry 3 is at 3 * 4 * 4 = 48, entry 9 at 3 * 6 * 6 = 108. For 15 both are at 75, which makes
  // the tie below.
  EXPECT_EQ(matcher.Nearest(MakeColor(14, 14, 14)), 3);
  EXPECT_EQ(matcher.Nearest(MakeColor(16, 16, 16)), 9);
  EXPECT_EQ(matcher.Nearest(MakeColor(15, 15, 15)), 3) << "a tie goes to the lowest index";
  EXPECT_EQ(matcher.Nearest(MakeColor(30, 0, 0)), 200);
  // Squares, not plain differences: 300 against 625 (the differences would give 30 against 25).
  EXPECT_EQ(matcher.Nearest(MakeColor(0, 0, 0)), 3);
  // Magenta would be only 5 * 5 = 25 away; of the real entries, 9 is nearest at 108525, before 200
  // at 115400 and 3 at 117725.
  EXPECT_EQ(matcher.Nearest(MakeColor(255, 0, 250)), 9) << "not one of the magenta entries";
  EXPECT_EQ(ColorMatcher(AllBackground()).Nearest(0), ColorMatcher::kNoIndex);
}

TEST(ColorMatcherTest, IndexFrameLeavesMagentaUncoveredAndNamesTheFirstStranger) {
  ColorTable table = AllBackground();
  table[7] = MakeColor(1, 1, 1);
  table[8] = MakeColor(9, 9, 9);
  const ColorMatcher matcher(table);
  const Color unknown = MakeColor(2, 2, 2);
  const FramePixels frame{3, 2, {kBackground, table[7], table[8], table[7], unknown, unknown}};

  IndexFrame out;
  IndexingResult result = MatchFrameColors(frame, matcher, UnmatchedColors::kFail, out);
  ASSERT_TRUE(result.unmatched.has_value());
  // Pixels are searched row by row, so the fifth of this 3-wide frame is reported as x 1, y 1.
  EXPECT_EQ(result.unmatched->x, 1);
  EXPECT_EQ(result.unmatched->y, 1);
  EXPECT_EQ(result.unmatched->color, unknown);

  result = MatchFrameColors(frame, matcher, UnmatchedColors::kNearest, out);
  EXPECT_FALSE(result.unmatched.has_value());
  // Pixels are counted, not colours: the same unknown colour occurs twice. Its nearest entry is 7,
  // at a distance of 3 against 147 for entry 8.
  EXPECT_EQ(result.changed, 2u);
  EXPECT_EQ(out.Width(), 3);
  EXPECT_EQ(out.Height(), 2);
  EXPECT_EQ(test_support::FromIndexFrame(out).pixels,
            (std::vector<std::uint16_t>{kClear, 7, 8, 7, 7, 7}));

  // Magenta after a colour: still uncovered, even where nearest entries are allowed.
  const FramePixels holes{3, 1, {table[8], kBackground, unknown}};
  result = MatchFrameColors(holes, matcher, UnmatchedColors::kNearest, out);
  EXPECT_EQ(test_support::FromIndexFrame(out).pixels, (std::vector<std::uint16_t>{8, kClear, 7}));
  EXPECT_EQ(result.changed, 1u);

  const IndexingResult nothing =
      MatchFrameColors(holes, ColorMatcher(AllBackground()), UnmatchedColors::kNearest, out);
  // Nearest matching can still fail when the table has nothing but background; the first covered
  // pixel is then reported.
  ASSERT_TRUE(nothing.unmatched.has_value());
  EXPECT_EQ(nothing.unmatched->x, 0);
}

}  // namespace
}  // namespace sprite2bmp
