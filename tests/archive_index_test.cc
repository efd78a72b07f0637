/*
 * Checks how an archive's header and index are read, along with the byte-order and entry-packing
 * helpers. ReadFrom puts the bytes in an in-memory file, opens it as a stream and passes that to
 * the index reader. The result has one entry more than there are images, whose offset is the
 * archive size, so a data length is the next offset minus the image's own. A short archive is read
 * without an error, its absent bytes counting as zero.
 */
#include "archive/archive_index.h"

#include <gtest/gtest.h>

#include <tuple>

#include "io/byte_order.h"
#include "support/archive_builder.h"
#include "support/file_names.h"
#include "support/memory_file_system.h"

namespace sprite2bmp {
namespace {

using test_support::Bytes;

ArchiveIndex ReadFrom(const Bytes& archive) {
  MemoryFileSystem fs;
  fs.AddFile("a"_fn, archive);
  FileStream stream = OpenInput(fs, "a"_fn);
  return ReadArchiveIndex(stream);
}

TEST(ByteOrderTest, FirstByteIsTheMostSignificantBothWays) {
  // The leading 0xFF has its top bit set, so a read that extends the sign would fail both
  // comparisons.
  const std::uint8_t bytes[] = {0xFF, 0x34, 0x56, 0x78};
  EXPECT_EQ(ReadBigEndian16(bytes), 0xFF34);
  EXPECT_EQ(ReadBigEndian32(bytes), 0xFF345678u);
  Bytes out;
  AppendBigEndian32(out, 0xFF345678u);
  AppendBigEndian16(out, 0xABCD);
  EXPECT_EQ(out, (Bytes{0xFF, 0x34, 0x56, 0x78, 0xAB, 0xCD}));
}

TEST(ArchiveFormatTest, AnEntryPacksAsItIsReadXFirst) {
  const ImageEntry entry{.y = 2, .x = 1, .width = 3, .height = 4, .data_offset = -2};
  std::uint8_t packed[archive_format::kEntrySize];
  // The offset written is the argument, not the entry's field; 0xFFFF'FFFE reads back as -2 in the
  // signed field, which is why the two agree below.
  archive_format::PackEntry(entry, 0xFFFF'FFFE, packed);
  EXPECT_EQ(Bytes(packed, packed + sizeof packed), (Bytes{1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFE}));
  const ImageEntry back = archive_format::UnpackEntry(packed);
  EXPECT_EQ(std::tuple(back.x, back.y, back.width, back.height, back.data_offset),
            std::tuple(entry.x, entry.y, entry.width, entry.height, entry.data_offset));
}

TEST(ArchiveIndexTest, ReadsHeaderAndEntriesWithXFirstOnFile) {
  const Bytes archive = {0x00, 0x02, 0x40, 0x20,                          // header
                         0x05, 0x07, 0x10, 0x08, 0x00, 0x00, 0x01, 0x2C,  // entry 0
                         0xFF, 0x01, 0x02, 0x03, 0x80, 0x00, 0x00, 0x00,  // entry 1
                         0xAB};
  const ArchiveIndex index = ReadFrom(archive);
  EXPECT_EQ(index.image_count, 2);
  EXPECT_EQ(index.frame_width, 64);
  EXPECT_EQ(index.frame_height, 32);
  ASSERT_EQ(index.entries.size(), 3u);
  const ImageEntry& e0 = index.entries[0];
  EXPECT_EQ(e0.x, 5);
  EXPECT_EQ(e0.y, 7);
  EXPECT_EQ(e0.width, 16);
  EXPECT_EQ(e0.height, 8);
  EXPECT_EQ(e0.data_offset, 300);
  EXPECT_EQ(index.entries[1].x, 0xFF);
  EXPECT_EQ(index.entries[1].data_offset, INT32_MIN) << "offsets of 2 GiB and more are negative";
  EXPECT_EQ(index.entries[2].data_offset, 21) << "the sentinel holds the archive size";
  // The next offset minus this one is -2147483648 - 300, below the 32-bit range, and wraps to
  // 2147483348.
  EXPECT_EQ(index.DataLength(0), 0x7FFFFED4) << "wraps as a 32-bit difference";
  // Here 21 + 2147483648 = 2147483669 exceeds the range and wraps to -2147483627.
  EXPECT_EQ(index.DataLength(1), -0x7FFFFFEB);
}

TEST(ArchiveIndexTest, NoImagesLeaveOneZeroSentinel) {
  const ArchiveIndex index = ReadFrom({0x00, 0x00, 0x10, 0x10, 1, 2, 3});
  EXPECT_EQ(index.image_count, 0);
  ASSERT_EQ(index.entries.size(), 1u);
  // The archive is 7 bytes long, yet the sentinel stays 0: without images the size is not entered.
  EXPECT_EQ(index.entries[0].data_offset, 0);
}

TEST(ArchiveIndexTest, FullCountGivesSixtyFiveThousandFiveHundredThirtySixEntries) {
  const ArchiveIndex index = ReadFrom({0xFF, 0xFF, 1, 1});
  EXPECT_EQ(index.image_count, 0xFFFF);
  // The count plus one needs more than 16 bits; in 16 bits 0xFFFF + 1 would wrap to 0 entries.
  EXPECT_EQ(index.entries.size(), 0x10000u);
  EXPECT_EQ(index.entries[0xFFFE].data_offset, 0);
  // Only the header is there, so the image entries are zero while the sentinel still gets the
  // size, 4.
  EXPECT_EQ(index.entries[0xFFFF].data_offset, 4);
}

// Every cut of a two-image archive: fields keep the bytes that arrived, leading first, zeros after.
TEST(ArchiveIndexTest, TruncatedArchiveFillsLeadingBytesOnly) {
  // The entries start at bytes 4 and 12, so the height of entry 1 is byte 15 and its offset fills
  // bytes 16 to 19; a cut at 18 keeps 0x11 and 0x12 of it.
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
      {1, 0, 0, 0, 0, 0},  // only the high count byte: still 0
      {2, 2, 0, 0, 0, 0},  // frame size missing: 0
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
    EXPECT_EQ(index.image_count, c.count);
    EXPECT_EQ(index.frame_width, c.frame_width);
    ASSERT_EQ(index.entries.size(), std::size_t{c.count} + 1);
    // Without images the sentinel is the sole entry, and reading entries 1 and 2 would run past
    // the end.
    if (c.count == 0) continue;
    EXPECT_EQ(index.entries[0].data_offset, c.offset0);
    EXPECT_EQ(index.entries[1].height, c.height1);
    EXPECT_EQ(index.entries[1].data_offset, c.offset1);
    EXPECT_EQ(index.entries[2].data_offset, static_cast<std::int32_t>(c.size));
  }
}

}  // namespace
}  // namespace sprite2bmp
