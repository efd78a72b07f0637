// --frames lists: what each good list chooses from an archive, and why each bad one is refused.
#include "cli/frame_list.h"

#include <gtest/gtest.h>

namespace sprite2bmp {
namespace {

using Numbers = std::vector<std::size_t>;

// Each case is parsed once and then asked about an archive of `count` images, because an open
// range such as "8-" only gets its end from that count: with 10 images it chooses 8 and 9.
TEST(FrameListTest, GoodListsChooseEachImageOnceInAscendingOrder) {
  struct Case {
    const char* list;
    std::size_t count;
    Numbers chosen;
    // The largest number written in the list, which can be below the largest chosen: "0-1,4,7-"
    // over 9 images chooses up to 8, yet this is 7.
    std::size_t largest;
  };
  const Case cases[] = {
      {"0", 1, {0}, 0},
      {"3", 10, {3}, 3},
      {"0-3", 10, {0, 1, 2, 3}, 3},
      {"8-", 10, {8, 9}, 8},
      {"9-", 10, {9}, 9},
      {"0-1,4,7-", 9, {0, 1, 4, 7, 8}, 7},
      {"5,1,3", 10, {1, 3, 5}, 5},            // any order: ascending
      {"2-5,4-6,6", 10, {2, 3, 4, 5, 6}, 6},  // overlaps: once each
      {"0-2,3-4", 10, {0, 1, 2, 3, 4}, 4},    // touching ranges
      {"4-,1-2,6", 8, {1, 2, 4, 5, 6, 7}, 6},
      {"007", 10, {7}, 7},
      {"65534", 65535, {65534}, 65534},
      {"2-2", 3, {2}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    std::string error;
    const std::optional<FrameList> list = FrameList::Parse(c.list, error);
    // ASSERT rather than EXPECT, since the lines below dereference the optional.
    ASSERT_TRUE(list.has_value()) << error;
    EXPECT_FALSE(list->All());
    EXPECT_EQ(list->Chosen(c.count), c.chosen);
    EXPECT_EQ(list->Largest(), c.largest);
    EXPECT_EQ(list->PastTheEnd(c.count, "'a.dat'"), "");
    // An archive of `largest` images ends at number largest - 1, so the list's own largest number
    // is the first one out of reach: "3" is refused for 3 images (0-2).
    EXPECT_NE(list->PastTheEnd(c.largest, "'a.dat'"), "");
  }
  const FrameList all;
  EXPECT_TRUE(all.All());
  // The parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(all.Chosen(3), (Numbers{0, 1, 2}));
  // A default list names no number, so even an archive without images satisfies it, whereas "0" is
  // refused there.
  EXPECT_EQ(all.PastTheEnd(0, "'a.dat'"), "");
}

TEST(FrameListTest, NumbersPastTheLastImageNameTheCount) {
  std::string error;
  // The count sets the wording: 8 images give the range 0-7, one image gives the singular and a
  // lone 0, and none gives no range.
  EXPECT_EQ(FrameList::Parse("0-3,12", error)->PastTheEnd(8, "'a.dat'"),
            "image 12 is past the last image of 'a.dat', which has 8 images (0-7)");
  EXPECT_EQ(FrameList::Parse("20-", error)->PastTheEnd(1, "'a.dat'"),
            "image 20 is past the last image of 'a.dat', which has 1 image (0)");
  EXPECT_EQ(FrameList::Parse("0", error)->PastTheEnd(0, "'a.dat'"),
            "image 0 is past the last image of 'a.dat', which has no images");
}

TEST(FrameListTest, BadListsSayWhatIsWrong) {
  struct Case {
    const char* list;
    const char* error;
  };
  const Case cases[] = {
      {"", "the list of images is empty (for example 0-7,12,20-)"},
      {"1,,2", "an empty item in \"1,,2\" (for example 0-7,12,20-)"},
      {"1,", "an empty item in \"1,\" (for example 0-7,12,20-)"},
      {",1", "an empty item in \",1\" (for example 0-7,12,20-)"},
      {"7-3", "\"7-3\" runs backwards (write 3-7)"},
      {"-5", "\"-5\" is no image number or range (for example 0-7,12,20-)"},
      {"-", "\"-\" is no image number or range (for example 0-7,12,20-)"},
      {"1-2-3", "\"1-2-3\" is no image number or range (for example 0-7,12,20-)"},
      {"a", "\"a\" is no image number or range (for example 0-7,12,20-)"},
      {" 1", "\" 1\" is no image number or range (for example 0-7,12,20-)"},
      {"1;2", "\"1;2\" is no image number or range (for example 0-7,12,20-)"},
      {"+3", "\"+3\" is no image number or range (for example 0-7,12,20-)"},
      {"0x10", "\"0x10\" is no image number or range (for example 0-7,12,20-)"},
      {"65535", "\"65535\" is past the largest image number an archive can have, 65534"},
      {"1-99999999999999999999",
       "\"99999999999999999999\" is past the largest image number an archive can have, 65534"},
  };
  // Parsing sees no archive, so only the form, the order of a range and the fixed limit of 65534
  // can be refused here. The 20-digit number does not fit 64 bits and must still be reported as
  // too large, with its digits as written.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    std::string error;
    EXPECT_FALSE(FrameList::Parse(c.list, error).has_value());
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace sprite2bmp
