/*
 * Checks the archive encoder in three ways: small drawn frames against exact bytes, random frames
 * by a round trip, and the limits on image count and archive size. Frames are drawn as text or by
 * a seeded generator, turned into index frames and encoded. The round trip runs the finished
 * archive through the converter and compares the pictures with the frames, then reads the index
 * bytes back to check that the box is minimal and the storage form matches its coverage.
 */
#include "archive/archive_encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "archive/pixel_decoder.h"
#include "support/conversion_fixture.h"
#include "support/entry_pixels.h"

namespace sprite2bmp {
namespace {

using test_support::Bytes;
using test_support::Picture;

using test_support::EntryPixels;
using test_support::ToIndexFrame;

constexpr std::uint16_t kClear = EntryPixels::kUncovered;

// '.' uncovered, '0'-'9' and 'a'-'z' indices 0 to 35, as in test_support::Drawn().
EntryPixels Indexed(const std::vector<std::string>& rows) {
  // The width comes from the first row alone, so there must be at least one row and all must be
  // equally long.
  EntryPixels frame{static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), {}};
  for (const std::string& row : rows) {
    for (const char c : row) {
      // Digits sort below letters in ASCII, so one comparison tells them apart: '7' gives 7, 'c'
      // gives 99 - 97 + 10 = 12.
      frame.pixels.push_back(c == '.'   ? kClear
                             : c <= '9' ? static_cast<std::uint16_t>(c - '0')
                                        : static_cast<std::uint16_t>(c - 'a' + 10));
    }
  }
  return frame;
}

// What the converter must draw for `frame` with test_support::DistinctColors().
Picture Expected(const EntryPixels& frame) {
  const ColorTable colors = test_support::DistinctColors();
  Picture picture{frame.width, frame.height, {}};
  for (const std::uint16_t pixel : frame.pixels) {
    picture.pixels.push_back(pixel == kClear ? kBackground : colors[pixel]);
  }
  return picture;
}

// The offsets in the index count from the start of the file, so header and index go first and the
// data pieces follow in the order given.
Bytes ArchiveFile(const ArchiveEncoder& encoder) {
  Bytes file = encoder.HeaderAndIndex();
  for (const auto piece : encoder.Data()) file.insert(file.end(), piece.begin(), piece.end());
  return file;
}

TEST(ArchiveEncoderTest, TheBoxAroundTheCoveredPixelsStoredOrRunLength) {
  struct Case {
    const char* what;
    std::vector<std::string> frame;
    ImageEntry entry;  // data_offset unused
    Bytes data;
  };
  // Entries are written y first, so {0, 1, 3, 2, 0} is a box at x 1, y 0. In the last case the box
  // holds 4 x 2 = 8 pixels and the runs also take 8 bytes; as the length tells the two forms
  // apart, one more 0x00 makes it 9.
  const Case cases[] = {
      {"nothing covered: an empty image", {"...", "..."}, {0, 0, 0, 0, 0}, {}},
      {"a full box is stored", {"....", ".12.", ".34."}, {1, 1, 2, 2, 0}, {1, 2, 3, 4}},
      {"a hole: run-length; the end of a row and the extra row stay empty",
       {".1.2", ".3.."},
       {0, 1, 3, 2, 0},
       {0x01, 1, 0x80, 0x01, 2, 0x00, 0x01, 3, 0x00, 0x00}},
      {"run-length as long as stored would be: one byte more",
       {"1...", "...2"},
       {0, 0, 4, 2, 0},
       {0x01, 1, 0x00, 0x82, 0x01, 2, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes data = {0xEE};  // data already there stays
    const ImageEntry entry = EncodeImage(ToIndexFrame(Indexed(c.frame)), data);
    EXPECT_EQ(entry.x, c.entry.x);
    EXPECT_EQ(entry.y, c.entry.y);
    EXPECT_EQ(entry.width, c.entry.width);
    EXPECT_EQ(entry.height, c.entry.height);
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(data[0], 0xEE);
    EXPECT_EQ(Bytes(data.begin() + 1, data.end()), c.data);
  }
}

// Rows of covered and uncovered runs of every length up to past 127, in frames of every width
// up to 255, sparse to full.
EntryPixels RandomFrame(std::mt19937& random, int width, int height) {
  EntryPixels frame{width, height, {}};
  const unsigned longest_run = 1 + random() % 300;
  // The draw below gives 0 to 7, so 0 leaves the whole frame uncovered and 8 covers every pixel.
  const unsigned covered_in_8 = random() % 9;
  // Runs are laid down without regard to the width, so they cross row ends; the last one may
  // overshoot and is cut off by the resize.
  while (frame.pixels.size() < static_cast<std::size_t>(width) * height) {
    const bool covered = random() % 8 < covered_in_8;
    for (unsigned n = 1 + random() % longest_run; n > 0; --n) {
      frame.pixels.push_back(covered ? static_cast<std::uint16_t>(random() % 256) : kClear);
    }
  }
  frame.pixels.resize(static_cast<std::size_t>(width) * height);
  return frame;
}

TEST(ArchiveEncoderTest, EveryFrameDecodesBackExactly) {
  // The seed is fixed and the generator's sequence is defined by the standard, so a failing round
  // comes up again on the next run.
  std::mt19937 random(20261215);
  for (int round = 0; round < 300; ++round) {
    // About a third of the rounds use widths 253 to 255, where runs longer than 127 fit in a row;
    // the others use 1 to 40.
    const int width = random() % 3 == 0 ? 255 - static_cast<int>(random() % 3) : 1 + random() % 40;
    const int height = 1 + static_cast<int>(random() % 6);
    ArchiveEncoder encoder(width, height);
    std::vector<EntryPixels> frames;
    for (unsigned n = 1 + random() % 4; n > 0; --n) {
      frames.push_back(RandomFrame(random, width, height));
      encoder.Add(ToIndexFrame(frames.back()));
    }
    const Bytes file = ArchiveFile(encoder);
    const std::vector<Picture> pictures = test_support::ConvertArchiveBytes(file);
    ASSERT_EQ(pictures.size(), frames.size());
    for (std::size_t n = 0; n < frames.size(); ++n) {
      SCOPED_TRACE("round " + std::to_string(round) + ", image " + std::to_string(n));
      ASSERT_EQ(pictures[n], Expected(frames[n]));

      // The entry is the smallest box around the covered pixels, stored exactly when it is full.
      const std::uint8_t* at = &file[4 + 8 * n];
      // The file holds x before y but the struct takes y first, hence at[1] before at[0].
      const ImageEntry entry{at[1], at[0], at[2], at[3], 0};
      int covered_in_box = 0;
      bool on_every_edge[4] = {};
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          if (frames[n].pixels[static_cast<std::size_t>(y * width + x)] == kClear) continue;
          ASSERT_TRUE(x >= entry.x && x < entry.x + entry.width && y >= entry.y &&
                      y < entry.y + entry.height);
          ++covered_in_box;
          // A box that contains every covered pixel could still be too large; it is the smallest
          // only if some covered pixel touches each of its four sides.
          on_every_edge[0] |= x == entry.x;
          on_every_edge[1] |= x == entry.x + entry.width - 1;
          on_every_edge[2] |= y == entry.y;
          on_every_edge[3] |= y == entry.y + entry.height - 1;
        }
      }
      if (covered_in_box > 0) {
        EXPECT_TRUE(on_every_edge[0] && on_every_edge[1] && on_every_edge[2] && on_every_edge[3]);
      }
      // Offsets are stored most significant byte first. The last image has no entry after it, so
      // the file size ends its data.
      const auto offset = [&](std::size_t i) {
        return i == frames.size() ? file.size()
                                  : std::size_t{file[4 + 8 * i + 4]} << 24 |
                                        std::size_t{file[4 + 8 * i + 5]} << 16 |
                                        std::size_t{file[4 + 8 * i + 6]} << 8 | file[4 + 8 * i + 7];
      };
      const auto length = static_cast<std::int32_t>(offset(n + 1) - offset(n));
      // An empty image has a 0 x 0 box and no data, so both sides agree there too: 0 covered
      // pixels equal an area of 0.
      EXPECT_EQ(archive_format::IsStored(entry, length),
                covered_in_box == entry.width * entry.height);
    }
  }
}

TEST(ArchiveEncoderTest, LimitsOfTheFormat) {
  const IndexFrame empty;
  ArchiveEncoder many(0, 0);
  for (std::size_t n = 0; n < ArchiveEncoder::kMaxImages; ++n) many.Add(empty);
  EXPECT_THROW(many.Add(empty), ArchiveLimitError);
  // The refused image must not be counted: the count fills its two header bytes, and one more
  // would wrap to 0.
  EXPECT_EQ(many.ImageCount(), 0xFFFFu);
  EXPECT_EQ(many.HeaderAndIndex()[0], 0xFF);
  EXPECT_EQ(many.HeaderAndIndex()[1], 0xFF);

  // Header 4 + index 8 + 4 stored pixels = 16 bytes fits; the next image would not.
  const IndexFrame full = ToIndexFrame(Indexed({"12", "34"}));
  ArchiveEncoder small(2, 2, 16);
  small.Add(full);
  // A second image would need 8 more index bytes and 4 more pixels, 28 in all against the limit of
  // 16.
  EXPECT_THROW(small.Add(full), ArchiveLimitError);
  EXPECT_EQ(small.ImageCount(), 1u);
  EXPECT_EQ(small.DataSize(), 4u) << "the refused image left no data";
  EXPECT_EQ(ArchiveFile(small).size(), 16u);
}

}  // namespace
}  // namespace sprite2bmp
