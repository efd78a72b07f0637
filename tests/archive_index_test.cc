#include "formats/archive_index.h"

#include <gtest/gtest.h>

#include "formats/byte_order.h"
#include "stream/memory_file_system.h"
#include "support/archive_builder.h"
#include "support/file_names.h"

namespace sprite2bmp {
namespace {

using testing::Bytes;

ArchiveIndex ReadFrom(const Bytes& archive) {
  MemoryFileSystem fs;
  fs.AddFile("a"_fn, archive);
  TFileStream stream(fs, "a"_fn);
  return ReadArchiveIndex(stream);
}

TEST(ByteOrderTest, SwapsReverseTheBytes) {
  EXPECT_EQ(SwapWord(0x1234), 0x3412);
  EXPECT_EQ(SwapLong(0x12345678u), 0x78563412u);
  EXPECT_EQ(SwapLong(0x000000FFu), 0xFF000000u);
}

TEST(ArchiveIndexTest, ReadsHeaderAndEntriesWithXFirstOnFile) {
  const Bytes archive = {0x00, 0x02, 0x40, 0x20,                          // header
                         0x05, 0x07, 0x10, 0x08, 0x00, 0x00, 0x01, 0x2C,  // entry 0
                         0xFF, 0x01, 0x02, 0x03, 0x80, 0x00, 0x00, 0x00,  // entry 1
                         0xAB};
  const ArchiveIndex index = ReadFrom(archive);
  EXPECT_EQ(index.ImageCount, 2);
  EXPECT_EQ(index.FrameWidth, 64);
  EXPECT_EQ(index.FrameHeight, 32);
  ASSERT_EQ(index.Entries.size(), 3u);
  const TImageEntry& e0 = index.Entries[0];
  EXPECT_EQ(e0.X, 5);
  EXPECT_EQ(e0.Y, 7);
  EXPECT_EQ(e0.Width, 16);
  EXPECT_EQ(e0.Height, 8);
  EXPECT_EQ(e0.DataOffset, 300);
  EXPECT_EQ(index.Entries[1].X, 0xFF);
  EXPECT_EQ(index.Entries[1].DataOffset, INT32_MIN) << "offsets of 2 GiB and more are negative";
  EXPECT_EQ(index.Entries[2].DataOffset, 21) << "the sentinel holds the archive size";
  EXPECT_EQ(index.DataLength(0), 0x7FFFFED4) << "wraps as a 32-bit difference";
  EXPECT_EQ(index.DataLength(1), -0x7FFFFFEB);
}

TEST(ArchiveIndexTest, NoImagesLeaveOneZeroSentinel) {
  const ArchiveIndex index = ReadFrom({0x00, 0x00, 0x10, 0x10, 1, 2, 3});
  EXPECT_EQ(index.ImageCount, 0);
  ASSERT_EQ(index.Entries.size(), 1u);
  EXPECT_EQ(index.Entries[0].DataOffset, 0);
}

TEST(ArchiveIndexTest, FullCountGivesSixtyFiveThousandFiveHundredThirtySixEntries) {
  const ArchiveIndex index = ReadFrom({0xFF, 0xFF, 1, 1});
  EXPECT_EQ(index.ImageCount, 0xFFFF);
  EXPECT_EQ(index.Entries.size(), 0x10000u);
  EXPECT_EQ(index.Entries[0xFFFE].DataOffset, 0);
  EXPECT_EQ(index.Entries[0xFFFF].DataOffset, 4);
}

// Every cut of a two-image archive: fields keep the bytes that arrived, leading first, zeros after.
TEST(ArchiveIndexTest, TruncatedArchiveFillsLeadingBytesOnly) {
  const Bytes whole = {0x00, 0x02, 0x40, 0x20,                          //
                       0x05, 0x07, 0x10, 0x08, 0x00, 0x01, 0x02, 0x03,  //
                       0x09, 0x0A, 0x0B, 0x0C, 0x11, 0x12, 0x13, 0x14};
  struct Case {
    std::size_t size;
    std::uint16_t count;
    std::uint8_t frame_width;
    std::int32_t offset0;
    std::uint8_t height1;
    std::int32_t offset1;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0},
      {1, 0, 0, 0, 0, 0},          // only the high count byte: still 0
      {2, 2, 0, 0, 0, 0},          // frame size missing: 0
      {3, 2, 0x40, 0, 0, 0},
      {10, 2, 0x40, 0x00010000, 0, 0},  // offset bytes 0x00 0x01 give 65536
      {11, 2, 0x40, 0x00010200, 0, 0},
      {15, 2, 0x40, 0x00010203, 0, 0},  // entry 1 lacks its Height
      {16, 2, 0x40, 0x00010203, 0x0C, 0},
      {18, 2, 0x40, 0x00010203, 0x0C, 0x11120000},
      {20, 2, 0x40, 0x00010203, 0x0C, 0x11121314},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const ArchiveIndex index =
        ReadFrom(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.size)));
    EXPECT_EQ(index.ImageCount, c.count);
    EXPECT_EQ(index.FrameWidth, c.frame_width);
    ASSERT_EQ(index.Entries.size(), std::size_t{c.count} + 1);
    if (c.count == 0) continue;
    EXPECT_EQ(index.Entries[0].DataOffset, c.offset0);
    EXPECT_EQ(index.Entries[1].Height, c.height1);
    EXPECT_EQ(index.Entries[1].DataOffset, c.offset1);
    EXPECT_EQ(index.Entries[2].DataOffset, static_cast<std::int32_t>(c.size));
  }
}

}  // namespace
}  // namespace sprite2bmp
