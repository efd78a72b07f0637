/*
 * Checks how pictures are placed on one sheet or spread over pages of limited size. RandomSizes()
 * makes repeatable lists of boxes, LayOutSheet() or LayOutPages() places them, and
 * ExpectValidLayout() checks the rules each layout must keep: sizes unchanged, nothing outside the
 * sheet, and a gap between pictures. The page test applies the same check to each page and then
 * accounts for each picture across the pages.
 */
#include "sheet/sheet_layout.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace sprite2bmp {
namespace {

// Sizes as the trimmed images of an archive come: many small, some large, some empty.
std::vector<PixelBox> RandomSizes(std::uint32_t seed, std::size_t count, int largest) {
  std::vector<PixelBox> sizes;
  std::uint32_t state = seed;
  // A linear congruential generator, written out so that a seed gives the same sizes with any
  // standard library. The low 8 bits are dropped because they repeat with short periods. The
  // result is 0 to bound - 1.
  auto below = [&](int bound) {
    state = state * 1664525 + 1013904223;
    return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(bound));
  };
  for (std::size_t i = 0; i < count; ++i) {
    // About one box in ten is empty.
    if (below(10) == 0) {
      sizes.push_back({});
      continue;
    }
    const int left = below(50);
    const int top = below(50);
    // Width and height come out as 1 to `largest`. The corner is random as well, so a layout that
    // used the box's position instead of its size would show. Braces evaluate from left to right,
    // which keeps the draws in a fixed order.
    sizes.push_back({left, top, left + 1 + below(largest), top + 1 + below(largest)});
  }
  return sizes;
}

void ExpectValidLayout(const std::vector<PixelBox>& sizes, const SheetLayout& layout) {
  // The loops below index `places` by the positions in `sizes`, so the lengths must agree first.
  ASSERT_EQ(layout.places.size(), sizes.size());
  ASSERT_GE(layout.width, 1);
  ASSERT_GE(layout.height, 1);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const PixelBox& place = layout.places[i];
    if (sizes[i].Empty()) {
      EXPECT_EQ(place, PixelBox{}) << i;
      continue;
    }
    EXPECT_EQ(place.Width(), sizes[i].Width()) << i;
    EXPECT_EQ(place.Height(), sizes[i].Height()) << i;
    // Within() must give the box back unchanged, which holds only if no part of it lies off the
    // sheet.
    EXPECT_EQ(place.Within(layout.width, layout.height), place) << i << " leaves the sheet";
  }
  // No two pictures overlap or touch.
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    if (sizes[i].Empty()) continue;
    const PixelBox& a = layout.places[i];
    // Growing one box of a pair by a pixel on each side is enough to demand a gap. If a ends at 5,
    // grown.right is 6, so a neighbour starting at 6 passes and one starting at 5 fails. Diagonal
    // neighbours are held to the same rule.
    const PixelBox grown{a.left - 1, a.top - 1, a.right + 1, a.bottom + 1};
    for (std::size_t j = i + 1; j < sizes.size(); ++j) {
      if (sizes[j].Empty()) continue;
      const PixelBox& b = layout.places[j];
      const bool apart = grown.right <= b.left || b.right <= grown.left || grown.bottom <= b.top ||
                         b.bottom <= grown.top;
      ASSERT_TRUE(apart) << "pictures " << i << " and " << j << " touch";
    }
  }
}

TEST(SheetLayoutTest, PicturesFitApartOnARoughlySquareSheet) {
  struct Case {
    std::uint32_t seed;
    std::size_t count;
    int largest;
  };
  // From many tiny pictures to a few large ones, and a single one, which is too few for the checks
  // on filling below.
  const Case cases[] = {{1, 300, 40}, {2, 500, 8}, {3, 40, 255}, {4, 1, 255}, {5, 1000, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "seed " << c.seed);
    const std::vector<PixelBox> sizes = RandomSizes(c.seed, c.count, c.largest);
    const SheetLayout layout = LayOutSheet(sizes);
    ExpectValidLayout(sizes, layout);
    EXPECT_EQ(LayOutSheet(sizes).places, layout.places) << "the same sizes, another layout";

    // Each picture with the gap to its right and below it, against the sheet with one more.
    std::int64_t used = 0;
    for (const PixelBox& size : sizes) {
      // A 3 x 2 picture counts as 4 x 3 = 12. The first factor is made 64 bits wide so that the
      // product is too.
      if (!size.Empty()) used += std::int64_t{size.Width() + 1} * (size.Height() + 1);
    }
    if (c.count >= 40) {
      // The last column and row need no gap on the sheet itself, so one is added to each side to
      // match `used`; a single 3 x 2 picture on a 3 x 2 sheet then fills it exactly.
      const double sheet = double{1} * (layout.width + 1) * (layout.height + 1);
      EXPECT_GT(used / sheet, 0.5) << layout.width << " x " << layout.height;
      EXPECT_LT(layout.width, 3 * layout.height);
      EXPECT_LT(layout.height, 3 * layout.width);
    }
  }
}

TEST(SheetLayoutTest, NothingVisibleGivesOnePixel) {
  // No pictures at all, and three that are all empty.
  for (const std::vector<PixelBox>& sizes :
       {std::vector<PixelBox>{}, std::vector<PixelBox>(3, PixelBox{})}) {
    const SheetLayout layout = LayOutSheet(sizes);
    EXPECT_EQ(layout.width, 1);
    EXPECT_EQ(layout.height, 1);
    ExpectValidLayout(sizes, layout);
  }
}

TEST(SheetLayoutTest, PagesHoldEveryPictureOnceWithinTheLimit) {
  struct Case {
    std::uint32_t seed;
    std::size_t count;
    int largest;
    int max_side;
  };
  // No picture is larger than its page limit, so each can be placed. The limit of 1 with pictures
  // of one pixel leaves room for one picture per page, and the last case has no pictures.
  const Case cases[] = {{1, 300, 40, 64},   {2, 2000, 8, 100}, {3, 40, 255, 255},
                        {4, 500, 30, 4096}, {5, 200, 1, 1},    {6, 0, 1, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "seed " << c.seed);
    const std::vector<PixelBox> sizes = RandomSizes(c.seed, c.count, c.largest);
    const SheetPages pages = LayOutPages(sizes, c.max_side);
    ASSERT_EQ(pages.layouts.size(), pages.pictures.size());
    // Even an empty list must give a page.
    ASSERT_GE(pages.layouts.size(), 1u);
    std::vector<int> seen(sizes.size(), 0);
    for (std::size_t p = 0; p < pages.layouts.size(); ++p) {
      SCOPED_TRACE(::testing::Message() << "page " << p);
      const SheetLayout& layout = pages.layouts[p];
      EXPECT_LE(layout.width, c.max_side);
      EXPECT_LE(layout.height, c.max_side);
      // The layout's places follow the order of pictures[p], so the sizes are gathered in that
      // order before the check.
      std::vector<PixelBox> own;
      for (const std::size_t i : pages.pictures[p]) {
        ASSERT_LT(i, sizes.size());
        own.push_back(sizes[i]);
        ++seen[i];
      }
      ExpectValidLayout(own, layout);
    }
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      // Empty pictures belong to no page, and each other one to exactly one.
      EXPECT_EQ(seen[i], sizes[i].Empty() ? 0 : 1) << i;
    }
    // What fits on one page is the one sheet's layout.
    const SheetLayout whole = LayOutSheet(sizes);
    if (whole.width <= c.max_side && whole.height <= c.max_side) {
      ASSERT_EQ(pages.layouts.size(), 1u);
      EXPECT_EQ(pages.layouts[0].width, whole.width);
      EXPECT_EQ(pages.layouts[0].height, whole.height);
      ASSERT_EQ(pages.layouts[0].places.size(), pages.pictures[0].size());
      ASSERT_EQ(whole.places.size(), sizes.size());
      for (std::size_t k = 0; k < pages.pictures[0].size(); ++k) {
        // A page leaves out the empty pictures while the whole sheet keeps a place for them, so
        // the index goes through pictures[0]: place k of the page is the place of picture
        // pictures[0][k].
        EXPECT_EQ(pages.layouts[0].places[k], whole.places[pages.pictures[0][k]]);
      }
    }
  }
}

}  // namespace
}  // namespace sprite2bmp
