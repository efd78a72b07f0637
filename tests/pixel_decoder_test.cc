#include "archive/pixel_decoder.h"

#include <gtest/gtest.h>

#include "support/conversion_fixture.h"
#include "support/file_names.h"
#include "support/random_archive.h"

namespace sprite2bmp {
namespace {

using test_support::ArchiveImage;
using test_support::ConvertImages;
using test_support::Drawn;

TEST(PixelDecoderTest, EncodingFollowsTheDataLength) {
  struct Case {
    const char* what;
    ArchiveImage image;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"4x2 with 8 bytes: stored",
       {0, 0, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8}},
       {"1234..", "5678..", "......"}},
      {"4x2 with 9 bytes: run-length",
       {0, 0, 4, 2, {2, 1, 2, 0, 1, 3, 0, 1, 4}},
       {"12....", "3.....", "4....."}},
      {"2x1 with 5 bytes: run-length, then an empty extra row",
       {0, 0, 2, 1, {0x02, 5, 6, 0x00, 0xFF}},
       {"56....", "......", "......"}},
      {"5x1 with the same 5 bytes: stored",
       {0, 0, 5, 1, {0x02, 5, 6, 0x00, 0x01}},
       {"25601.", "......", "......"}},
      {"0x0 with no data: stored, nothing drawn", {0, 0, 0, 0, {}}, {"......", "......", "......"}},
      {"0x0 with data: run-length, one row",
       {1, 1, 0, 0, {0x01, 7, 0x00, 0x01, 8}},
       {"......", ".7....", "......"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ConvertImages(6, 3, {c.image})[0], Drawn(c.want));
  }
}

TEST(PixelDecoderTest, RunLengthItems) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> data;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"0x80 0x80: one skipped pixel, no literal",
       {0x80, 0x80, 0x01, 7, 0, 0},
       {".7......", "........"}},
      {"0x83 0x82 9 10: four skipped, then two",
       {0x83, 0x82, 9, 10, 0, 0},
       {"....9a..", "........"}},
      {"the top bit of m is ignored", {0x81, 0x81, 3, 0, 0}, {"..3.....", "........"}},
      {"0xFF ends the row, it skips nothing",
       {0x01, 4, 0xFF, 0x01, 5, 0xFF},
       {"4.......", "5......."}},
      {"literal after literal", {0x02, 1, 2, 0x01, 3, 0x00, 0x00}, {"123.....", "........"}},
      {"a row longer than the image runs on to the frame's edge",
       {0x0A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0x00, 0x00},
       {"12345678", "........"}},
  };
  // Data followed by more data is decoded straight from the read buffer, data at the end of the
  // file byte by byte: both must draw the same.
  const ArchiveImage more_data{0, 0, 255, 1, std::vector<std::uint8_t>(255, 1)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Width 2 and Height 1: no case has 2 bytes, so every one is run-length.
    const ArchiveImage image{0, 0, 2, 1, c.data};
    EXPECT_EQ(ConvertImages(8, 2, {image})[0], Drawn(c.want)) << "at the end of the file";
    EXPECT_EQ(ConvertImages(8, 2, {image, more_data})[0], Drawn(c.want)) << "before more data";
  }
}

TEST(PixelDecoderTest, KeptValuesCarryOnFromDataDecodedInTheReadBuffer) {
  // Image 0 is long enough to be decoded in the read buffer; images 1 (stored) and 2 (run-length)
  // lie past the end of the file and draw from the values it kept from its last read.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> data;  // image 0's items; padding that is never read follows
    std::vector<std::string> want0;
    std::vector<std::string> want1;
  };
  const Case cases[] = {
      {"a skip, then a literal last",
       {0x01, 4, 0x82, 0x81, 9, 0x00, 0x00},
       {"4...9.", "......"},
       {"99....", "......"}},
      {"a plain literal last",
       {0x82, 0x00, 0x02, 4, 7, 0x00, 0x00},
       {"...47.", "......"},
       {"77....", "......"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> long_data = c.data;
    long_data.resize(200, 0x01);
    const std::vector<ArchiveImage> images = {
        {0, 0, 3, 1, long_data},
        {0, 0, 2, 1, {}, 5000},
        {0, 0, 3, 1, {}, 5002},
    };
    const auto pictures = ConvertImages(6, 2, images);
    EXPECT_EQ(pictures[0], Drawn(c.want0));
    EXPECT_EQ(pictures[1], Drawn(c.want1));
    EXPECT_EQ(pictures[2], Drawn({"......", "......"}));
  }
}

TEST(PixelDecoderTest, RunLengthDecodesOneRowMoreThanTheHeight) {
  const ArchiveImage height1{1, 0, 3, 1, {0x01, 3, 0x00, 0x01, 4, 0x00, 0x01, 5, 0x00}};
  const ArchiveImage height0{0, 1, 3, 0, {0x01, 6, 0x00, 0x01, 7, 0x00}};
  const auto pictures = ConvertImages(3, 3, {height1, height0});
  EXPECT_EQ(pictures[0], Drawn({".3.", ".4.", "..."}));
  EXPECT_EQ(pictures[1], Drawn({"...", "6..", "..."}));
}

TEST(PixelDecoderTest, PixelsOutsideTheFrameAreDroppedAtEveryEdge) {
  const std::vector<ArchiveImage> images = {
      // Stored, hanging over the right and bottom edges.
      {2, 1, 3, 2, {1, 2, 3, 4, 5, 6}},
      // Run-length at the bottom row: its extra row falls below the frame.
      {0, 2, 1, 1, {0x03, 7, 8, 9, 0x00, 0x03, 1, 1, 1, 0x00}},
      // Run-length at the right edge: the skip and most literals fall outside.
      {3, 0, 1, 1, {0x02, 5, 6, 0x81, 0x02, 7, 8, 0x00, 0x00}},
      // Wholly outside.
      {200, 200, 2, 2, {1, 2, 3, 4}},
  };
  const auto pictures = ConvertImages(4, 3, images);
  EXPECT_EQ(pictures[0], Drawn({"....", "..12", "..45"}));
  EXPECT_EQ(pictures[1], Drawn({"....", "....", "789."}));
  EXPECT_EQ(pictures[2], Drawn({"...5", "....", "...."}));
  EXPECT_EQ(pictures[3], Drawn({"....", "....", "...."}));
}

TEST(PixelDecoderTest, StoredPixelsPastTheEndRepeatTheLastIndexAcrossImages) {
  // Image 0's data is cut by the end of the file; image 1 lies wholly past it yet is stored
  // (its length to image 2 is exactly 2 x 1); image 2 is run-length past the end.
  const std::vector<ArchiveImage> images = {
      {0, 0, 2, 2, {}, 28},
      {0, 0, 2, 1, {}, 32},
      {0, 0, 3, 1, {}, 34},
  };
  std::vector<std::uint8_t> archive = test_support::BuildArchive(3, 2, images);
  ASSERT_EQ(archive.size(), 28u);
  archive.insert(archive.end(), {6, 7});  // two of image 0's four bytes
  const auto pictures = test_support::ConvertArchiveBytes(archive);

  const std::vector<std::vector<std::string>> want = {
      {"67.", "77."}, {"77.", "..."}, {"...", "..."}};
  for (std::size_t n = 0; n < want.size(); ++n) {
    EXPECT_EQ(pictures[n], Drawn(want[n])) << "image " << n;
  }
}

TEST(PixelDecoderTest, RunLengthEndsCleanlyWhenTheFileEnds) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> data;  // the last image's data: the file ends with it
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"after a terminator: the rows left are empty", {0x01, 3, 0x00}, {"3..", "...", "..."}},
      {"after a 0x80 skip: its kept value reads as a terminator",
       {0x01, 3, 0x00, 0x00, 0x80, 0x01, 4},
       {"3..", "...", ".4."}},
      {"inside a literal: the index repeats, then the image ends",
       {0x01, 3, 0x00, 0x03, 5},
       {"3..", "555", "..."}},
      {"after a skip's control byte", {0x01, 2, 0x00, 0x82}, {"2..", "...", "..."}},
      {"with no data at all", {}, {"...", "...", "..."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ArchiveImage image{0, 0, 3, 2, c.data};
    // A second image past the end reuses the kept values and must come to an end too.
    const ArchiveImage past_end{0, 0, 3, 2, {}, 5000};
    const auto pictures = ConvertImages(3, 3, {image, past_end});
    EXPECT_EQ(pictures[0], Drawn(c.want));
    EXPECT_EQ(pictures[1], Drawn({"...", "...", "..."}));
  }
}

TEST(PixelDecoderTest, KeptPixelCarriesIntoTheNextImagesRunLengthData) {
  // Image 1's literal of two finds the end of the file at once: both pixels take the last index
  // that image 0 read.
  const std::vector<ArchiveImage> images = {
      {0, 0, 3, 1, {0x01, 9, 0x00, 0x00}},
      {0, 0, 3, 1, {0x02}},
  };
  const auto pictures = ConvertImages(3, 2, images);
  EXPECT_EQ(pictures[0], Drawn({"9..", "..."}));
  EXPECT_EQ(pictures[1], Drawn({"99.", "..."}));
}

TEST(PixelDecoderTest, FrameWithAZeroSideTakesNoPixelsAndGivesEmptyFiles) {
  // Found by the fuzzer: a frame 0 pixels wide but rows high has no buffer to address.
  const std::vector<ArchiveImage> images = {
      {0, 0, 2, 2, {1, 2, 3, 4}},                    // stored
      {0, 1, 2, 1, {0x02, 5, 6, 0x81, 0x01, 7, 0}},  // run-length
  };
  for (const auto& [width, height] : {std::pair{0, 3}, std::pair{3, 0}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    MemoryFileSystem fs = test_support::InMemory(test_support::BuildArchive(
        static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(height), images));
    ConvertArchive(test_support::InMemoryInputs(), fs);
    for (const char* name : {"a_0.bmp", "a_1.bmp"}) {
      ASSERT_NE(fs.Contents(AsciiFileName(name)), nullptr) << name;
      EXPECT_TRUE(fs.Contents(AsciiFileName(name))->empty()) << name;
    }
  }
}

TEST(PixelDecoderTest, EntriesAndCoverageGiveTheColourFramesPixels) {
  // Random archives: both encodings, images over every edge and past the end of the file,
  // repeated and magenta entries. Decoding into entries and into colours side by side, image
  // after image, every covered pixel's entry has the frame's colour, every uncovered pixel holds
  // the uncovered index and is magenta in the frame, and both decoders keep the same values.
  std::size_t covered = 0;
  std::size_t uncovered = 0;
  for (std::uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const test_support::RandomArchive random = test_support::MakeRandomArchive(seed);
    MemoryFileSystem fs = test_support::InMemory(random.archive, random.colors);
    FileStream archive = OpenInput(fs, "a.dat"_fn);
    const ArchiveIndex index = ReadArchiveIndex(archive);
    PixelDecoder colors(random.colors);
    PixelDecoder entries(random.colors);
    Frame frame;
    IndexFrame entry_frame;
    for (std::size_t n = 0; n < index.image_count; ++n) {
      entry_frame.SetUncoveredIndex(static_cast<std::uint8_t>(n * 37));
      DrawImage(index, n, archive, colors, frame);
      DrawImage(index, n, archive, entries, entry_frame);
      ASSERT_EQ(entry_frame.Width(), frame.Width());
      ASSERT_EQ(entry_frame.Height(), frame.Height());
      for (int y = 0; y < frame.Height(); ++y) {
        for (int x = 0; x < frame.Width(); ++x) {
          if (entry_frame.Covered(x, y)) {
            ++covered;
            ASSERT_EQ(random.colors[entry_frame.Entry(x, y)], frame.GetPixel(x, y))
                << "image " << n << " at " << x << ", " << y;
          } else {
            ++uncovered;
            ASSERT_EQ(frame.GetPixel(x, y), kBackground)
                << "image " << n << " at " << x << ", " << y;
            ASSERT_EQ(entry_frame.Entry(x, y), entry_frame.UncoveredIndex());
          }
        }
      }
      const PixelDecoder::Kept a = colors.KeptValues();
      const PixelDecoder::Kept b = entries.KeptValues();
      ASSERT_TRUE(a.pixel == b.pixel && a.control == b.control && a.run == b.run) << n;
    }
  }
  EXPECT_GT(covered, 0u);
  EXPECT_GT(uncovered, 0u);
}

}  // namespace
}  // namespace sprite2bmp
