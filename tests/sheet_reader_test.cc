/*
 * Feeds small JSON sheet descriptions to ParseSheetJson() and compares the frames it reads, or the
 * message of the SheetError it throws, with the expected text. Entry() writes one frame and
 * Description() wraps the entries into a full document, so that a case can hold a chosen fault.
 * Outcome() turns success and failure alike into one string, which lets a single table cover both.
 */
#include "sheet/sheet_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace sprite2bmp {
namespace {

// An entry of "frames": its box on the picture, its place in a frame of `side` x `side`.
std::string Entry(const std::string& name, int w, int h, int side, bool rotated = false,
                  int place_w = -1) {
  const auto box = [](int x, int y, int bw, int bh) {
    return "{\"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) +
           ", \"w\": " + std::to_string(bw) + ", \"h\": " + std::to_string(bh) + "}";
  };
  // With place_w left at -1, the place has the same width as the box. Another value makes the two
  // disagree, which is a fault the reader has to notice.
  return "\"" + name + "\": {\"frame\": " + box(0, 0, w, h) +
         ", \"rotated\": " + (rotated ? "true" : "false") +
         ", \"spriteSourceSize\": " + box(0, 0, place_w < 0 ? w : place_w, h) +
         ", \"sourceSize\": {\"w\": " + std::to_string(side) + ", \"h\": " + std::to_string(side) +
         "}}";
}

std::string Description(const std::string& frames) {
  return "{\"frames\": {" + frames + "}, \"meta\": {\"image\": \"a.png\"}}";
}

// What ParseSheetJson() refuses `text` with; the frames' numbers where it reads it.
std::string Outcome(const std::string& text) {
  try {
    const SheetPage page =
        ParseSheetJson(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    std::string numbers = "read:";
    for (const SheetFrame& frame : page.frames) {
      // The number followed by the width of the cut, as in "0/5". The width shows which of two
      // entries with the same name was kept.
      numbers += " " + std::to_string(frame.number) + "/" + std::to_string(frame.cut.Width());
    }
    return numbers;
  } catch (const SheetError& error) {
    return error.what();
  }
}

// The entries are read one by one as the text passes, yet refused as a tree of values lists
// them: by name, and a name (or "frames") given twice is the last one.
TEST(SheetReaderTest, EntriesAreJudgedInTheOrderOfTheirNamesAndTheLastOfTwoCounts) {
  // In the first case the text meets a_2 with size 9 first, but by name a_0 sets the size to 8 and
  // a_1 is then refused as rotated before a_2 is judged. In the second, a_1 has both a different
  // size and a place 2 wide for a box 3 wide, and the size is reported. Names compare as text, so
  // a_10 comes before a_9 because '1' is less than '9'. Where a name is repeated, the rotated
  // first entry must not cause a refusal, since the later one replaces it.
  const struct {
    const char* what;
    std::string text;
    std::string outcome;
  } cases[] = {
      {"a fault of its own in an earlier name before a size that differs later",
       Description(Entry("a_2.png", 3, 3, 9) + ", " + Entry("a_1.png", 3, 3, 8, true) + ", " +
                   Entry("a_0.png", 3, 3, 8)),
       "frame \"a_1.png\": rotated; only sheets without rotated frames pack"},
      {"a size that differs before the entry's box and place that do not match",
       Description(Entry("a_0.png", 3, 3, 8) + ", " + Entry("a_1.png", 3, 3, 9, false, 2)),
       "frame \"a_1.png\": sourceSize 9 x 9, but the frames before are 8 x 8; all frames have "
       "one size"},
      {"names in the order of their text, a_10 before a_9",
       Description(Entry("a_9.png", 3, 3, 8, true) + ", " + Entry("a_10.png", 3, 3, 8, true)),
       "frame \"a_10.png\": rotated; only sheets without rotated frames pack"},
      {"a name twice: the last",
       Description(Entry("a_0.png", 3, 3, 8, true) + ", " + Entry("a_0.png", 5, 3, 8)),
       "read: 0/5"},
      {"\"frames\" twice: the last",
       "{\"frames\": {" + Entry("a_0.png", 3, 3, 8, true) + "}, \"frames\": {" +
           Entry("a_0.png", 4, 3, 8) + ", " + Entry("a_1.png", 2, 2, 8) +
           "}, \"meta\": {\"image\": \"a.png\"}}",
       "read: 0/4 1/2"},
      {"\"frames\" twice, the last no object",
       "{\"frames\": {" + Entry("a_0.png", 3, 3, 8) +
           "}, \"frames\": 3, \"meta\": {\"image\": "
           "\"a.png\"}}",
       "no \"frames\" object (only the JSON-hash form is read)"},
      {"an entry that is no object", Description("\"a_0.png\": [1, {\"x\": 2}]"),
       "frame \"a_0.png\": not an object"},
      {"entries nested in another object are not the frames",
       "{\"other\": {\"frames\": {" + Entry("a_0.png", 3, 3, 8) +
           "}}, \"frames\": {}, \"meta\": {\"image\": \"a.png\"}}",
       "read:"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.what);
    EXPECT_EQ(Outcome(item.text), item.outcome);
  }
}

}  // namespace
}  // namespace sprite2bmp
