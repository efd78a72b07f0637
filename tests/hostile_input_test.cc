// Archives built to hurt: each must convert, image by image, and end soon. How their cost grows
// is measured in bench/hostile_bench.cc, not timed here.
#include <gtest/gtest.h>

#include "support/conversion_fixture.h"

namespace sprite2bmp {
namespace {

using test_support::ArchiveImage;
using test_support::Background;
using test_support::BuildArchive;
using test_support::Bytes;
using test_support::Drawn;
using test_support::Picture;

std::vector<Picture> Convert(const Bytes& archive) {
  return test_support::ConvertArchiveBytes(archive);
}

Bytes Repeat(const Bytes& unit, std::size_t times) {
  Bytes out;
  for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

TEST(HostileInputTest, IndexRunningPastTheEndOfTheFile) {
  // Five images announced; two entries and three bytes of a third are there. The missing fields
  // read as zeros, so the last images are empty and point at offset 0.
  Bytes archive = BuildArchive(4, 2, {{1, 0, 1, 1, {}, 0x100}, {0, 1, 2, 1, {}, 0x100}});
  archive[1] = 5;
  archive.insert(archive.end(), {2, 1, 3});
  const auto pictures = Convert(archive);
  ASSERT_EQ(pictures.size(), 5u);
  for (const Picture& picture : pictures) EXPECT_EQ(picture, Background(4, 2));
}

TEST(HostileInputTest, OffsetsAtAndBeyondTwoGigabytes) {
  // Image 0 leaves index 7 as the pixel value kept from the last read. Image 1 at 0x7FFFFFFF is
  // stored (two bytes up to the next offset) and finds nothing there, so its pixels repeat 7; the
  // others are run-length past the end and end at once.
  const auto pictures = Convert(BuildArchive(4, 2,
                                             {{0, 0, 1, 1, {0x01, 7, 0x00, 0x00}},
                                              {0, 0, 2, 1, {}, 0x7FFFFFFF},
                                              {0, 0, 2, 1, {}, 0x80000001},
                                              {1, 1, 2, 2, {}, 0xFFFFFFFF}}));
  ASSERT_EQ(pictures.size(), 4u);
  EXPECT_EQ(pictures[0], Drawn({"7...", "...."}));
  EXPECT_EQ(pictures[1], Drawn({"77..", "...."}));
  EXPECT_EQ(pictures[2], Background(4, 2));
  EXPECT_EQ(pictures[3], Background(4, 2));
}

TEST(HostileInputTest, AllOf65535EntriesPointAtOneByte) {
  // Data lengths are 0, so the byte is run-length data: a literal run of one whose index lies
  // past the end. Every image draws the kept pixel value's index 0, then finds the end of the file
  // inside its row and stops. The last image's length runs to the end of the file, 1 byte, so
  // it is stored and the byte is its pixel.
  const std::uint32_t last_byte = 4 + 8 * 65535;
  const std::vector<ArchiveImage> images(65535, ArchiveImage(1, 0, 1, 1, {}, last_byte));
  Bytes archive = BuildArchive(2, 2, images);
  archive.push_back(0x01);
  const auto pictures = Convert(archive);
  ASSERT_EQ(pictures.size(), 65535u);
  const Picture want = Drawn({".0", ".."});
  for (std::size_t n = 0; n + 1 < pictures.size(); ++n) {
    ASSERT_EQ(pictures[n], want) << "image " << n;
  }
  EXPECT_EQ(pictures.back(), Drawn({".1", ".."}));
}

TEST(HostileInputTest, RunLengthDataWithoutTerminatorToTheEndOfALargeFile) {
  // 1 MiB of literal runs and no row terminator; three images read all of it.
  const Bytes unit = [] {
    Bytes u(128, 5);
    u[0] = 0x7F;
    return u;
  }();
  const std::uint32_t data = 4 + 8 * 3;
  Bytes archive = BuildArchive(
      255, 3, {{0, 1, 4, 2, {}, data}, {0, 0, 4, 2, {}, data}, {200, 2, 4, 2, {}, data}});
  const Bytes runs = Repeat(unit, 8192);
  archive.insert(archive.end(), runs.begin(), runs.end());
  const auto pictures = Convert(archive);
  ASSERT_EQ(pictures.size(), 3u);
  const std::string full(255, '5');
  const std::string empty(255, '.');
  EXPECT_EQ(pictures[0], Drawn({empty, full, empty}));
  EXPECT_EQ(pictures[1], Drawn({full, empty, empty}));
  EXPECT_EQ(pictures[2], Drawn({empty, empty, std::string(200, '.') + std::string(55, '5')}));
}

TEST(HostileInputTest, LargestFrameWithRowsOf127PixelSkips) {
  // Every row: skip 127 and draw one pixel, three times; only the first pixel is in the frame.
  Bytes row = Repeat({0xFE, 0x81, 9}, 3);
  row.push_back(0x00);
  const auto pictures = Convert(BuildArchive(255, 255, {{0, 0, 255, 254, Repeat(row, 255)}}));
  ASSERT_EQ(pictures.size(), 1u);
  std::string want(255, '.');
  want[127] = '9';
  EXPECT_EQ(pictures[0], Drawn(std::vector<std::string>(255, want)));
}

}  // namespace
}  // namespace sprite2bmp
