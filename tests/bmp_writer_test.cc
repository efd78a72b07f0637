/*
 * Checks that a painted frame is saved as a BMP file of the right size and content, that stray
 * points and earlier sizes leave no trace, and what a failed save leaves behind. Frames are
 * painted in memory and saved to an in-memory file system, then read back with the test reader or
 * checked by size; two tests compare the frame's own file bytes instead. After each change of size
 * the frame is filled again before it is compared.
 */
#include "image/bmp_writer.h"

#include <gtest/gtest.h>

#include "image/frame.h"
#include "stream/error.h"
#include "stream/memory_file_system.h"
#include "support/bmp_reader.h"
#include "support/file_names.h"

namespace sprite2bmp {
namespace {

using testing::Picture;
using testing::ReadBmp;

// A TColor keeps red in its lowest byte and blue in the third, the reverse of the byte order in
// the file.
constexpr TColor kRed = 0x0000FF;
constexpr TColor kBlue = 0xFF0000;

Frame FilledFrame(int width, int height) {
  Frame frame;
  frame.SetFillColor(clFuchsia);
  frame.SetSize(width, height);
  frame.Fill();
  return frame;
}

// An "F", red on blue, in 5 x 7: no symmetry, odd width, so flips, mirrors and swaps all show.
const char* const kLetter[] = {
    "#####",  //
    "#....",  //
    "#....",  //
    "####.",  //
    "#....",  //
    "#....",  //
    "#....",  //
};

TEST(BmpWriterTest, AsymmetricPictureReadsBackExactly) {
  Frame frame = FilledFrame(5, 7);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 5; ++x) frame.SetPixel(x, y, kLetter[y][x] == '#' ? kRed : kBlue);
  }
  MemoryFileSystem fs;
  SaveBmp(frame, fs, "f.bmp"_fn);
  const auto* file = fs.Contents("f.bmp"_fn);
  ASSERT_NE(file, nullptr);
  // Rows are padded to a multiple of 4 bytes: 5 pixels take 15, stored as 16, after 54 bytes of
  // headers.
  EXPECT_EQ(file->size(), 54u + 7 * 16);

  Picture picture;
  std::string error;
  ASSERT_TRUE(ReadBmp(*file, picture, error)) << error;
  ASSERT_EQ(picture.width, 5);
  ASSERT_EQ(picture.height, 7);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(picture.At(x, y), kLetter[y][x] == '#' ? kRed : kBlue) << x << "," << y;
    }
  }
  // The bottom row comes first on file, blue byte first: bottom-left pixel is red.
  EXPECT_EQ((*file)[54], 0x00);
  // Bytes 54 to 56 are the pixel's blue, green and red, so the 0xFF of red comes last.
  EXPECT_EQ((*file)[56], 0xFF);
}

TEST(BmpWriterTest, FileSizesAndBackgroundBytes) {
  struct Case {
    int width, height;
    std::size_t size;
  };
  // For 255 x 255 a row takes 765 bytes, padded to 768. A frame without width or height gives an
  // empty file, with no headers either.
  const Case cases[] = {{5, 2, 86}, {3, 2, 78}, {1, 1, 58}, {4, 1, 66}, {255, 255, 54 + 768 * 255},
                        {0, 5, 0},  {5, 0, 0},  {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    MemoryFileSystem fs;
    fs.AddFile("out.bmp"_fn, std::vector<std::uint8_t>(500, 1));  // replaced whole
    SaveBmp(FilledFrame(c.width, c.height), fs, "out.bmp"_fn);
    const auto& file = *fs.Contents("out.bmp"_fn);
    ASSERT_EQ(file.size(), c.size);
    if (c.size == 0) continue;
    Picture picture;
    std::string error;
    ASSERT_TRUE(ReadBmp(file, picture, error)) << error;
    for (const TColor pixel : picture.pixels) ASSERT_EQ(pixel, clFuchsia);
  }
}

TEST(BmpWriterTest, PointsOutsideTheFrameAreDropped) {
  const Frame plain = FilledFrame(3, 2);
  Frame frame = FilledFrame(3, 2);
  for (const auto& [x, y] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {3, 0}, {-1, 0}, {0, -1}, {0, 2}, {-1, -1}, {3, 2}, {1LL << 40, 0}, {0, 1LL << 40}}) {
    // Cut to 32 bits, 1LL << 40 becomes 0 and would hit a real pixel, so the range check must use
    // the full 64-bit value.
    frame.SetPixel(x, y, 0);
  }
  EXPECT_TRUE(std::ranges::equal(frame.BmpFile(), plain.BmpFile()));
}

TEST(BmpWriterTest, ResizingAndRefillingStartsClean) {
  Frame frame = FilledFrame(4, 3);
  frame.SetPixel(1, 1, kRed);
  frame.SetSize(2, 2);
  frame.Fill();
  frame.SetSize(4, 3);
  frame.Fill();
  // The red pixel must be gone although the size is the first one again; comparing file bytes
  // covers the row padding too.
  EXPECT_TRUE(std::ranges::equal(frame.BmpFile(), FilledFrame(4, 3).BmpFile()));
}

TEST(BmpWriterTest, FailuresToCreateOrWrite) {
  MemoryFileSystem fs;
  fs.RefuseCreating("locked.bmp"_fn);
  try {
    SaveBmp(FilledFrame(2, 2), fs, "locked.bmp"_fn);
    // Without this a save that wrongly succeeds would pass the test, as the checks stand in the
    // handler.
    FAIL() << "no error";
  } catch (const ConversionError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::EFCreateError);
    EXPECT_STREQ(error.what(), "Cannot create file locked.bmp");
  }

  // A 2 x 2 picture needs 54 + 2 * 8 = 70 bytes, so space runs out within the pixels.
  fs.SetFreeSpace(60);
  try {
    SaveBmp(FilledFrame(2, 2), fs, "full.bmp"_fn);
    FAIL() << "no error";
  } catch (const ConversionError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::EWriteError);
    EXPECT_STREQ(error.what(), "Stream write error");
  }
  ASSERT_NE(fs.Contents("full.bmp"_fn), nullptr);
  EXPECT_EQ(fs.Contents("full.bmp"_fn)->size(), 60u) << "the partly written file stays";
  // The file must be closed even though the write ended in an exception.
  EXPECT_EQ(fs.Log().back(), "close full.bmp");
}

}  // namespace
}  // namespace sprite2bmp
