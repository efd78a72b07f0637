/*
 * Checks how two palette files become one table of 256 colours. An entry takes 8 bytes from offset
 * 10 on, and the second byte of each of its first three pairs gives red, green and blue. The first
 * file supplies entries 0 to 127 and the second the rest, read in that order by the same reader,
 * because values kept from a short first file carry on into the second half.
 */
#include "archive/color_table.h"

#include <gtest/gtest.h>

#include "support/archive_builder.h"
#include "support/file_names.h"
#include "support/memory_file_system.h"

namespace sprite2bmp {
namespace {

using test_support::BuildPalette;
using test_support::Bytes;

constexpr Color Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return MakeColor(r, g, b); }

ColorTable Load(MemoryFileSystem& fs, const char* first = "low", const char* second = "high") {
  PaletteReader reader;
  {
    // The inner block closes the first file before the second is opened, the order that the log
    // check below expects.
    FileStream file = OpenInput(fs, AsciiFileName(first));
    reader.ReadFirstHalf(file);
  }
  FileStream file = OpenInput(fs, AsciiFileName(second));
  reader.ReadSecondHalf(file);
  return reader.Table();
}

TEST(PaletteReaderTest, TakesTheSecondByteOfEachComponentAndEachFilesOwnHalf) {
  ColorTable low{}, high{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    // Red is the index in one file and 3 in the other, so an entry taken from the wrong file shows
    // up.
    low[i] = Rgb(static_cast<std::uint8_t>(i), 1, 2);
    high[i] = Rgb(3, static_cast<std::uint8_t>(i), 4);
  }
  MemoryFileSystem fs;
  fs.AddFile("low"_fn, BuildPalette(low));
  fs.AddFile("high"_fn, BuildPalette(high));
  const ColorTable table = Load(fs);
  for (std::size_t i = 0; i < 128; ++i) EXPECT_EQ(table[i], low[i]) << i;
  for (std::size_t i = 128; i < 256; ++i) EXPECT_EQ(table[i], high[i]) << i;
  EXPECT_EQ(fs.Log(),
            (std::vector<std::string>{"open low", "close low", "open high", "close high"}));
}

TEST(PaletteReaderTest, EntryBytesGiveRedGreenBlue) {
  Bytes file(2058, 0);
  const std::uint8_t entry[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
  // Entry 5 starts at 10 + 8 * 5 = 50. Its last two bytes, 0xDE and 0xF0, must not appear in the
  // colour.
  std::copy(std::begin(entry), std::end(entry), file.begin() + 10 + 8 * 5);
  MemoryFileSystem fs;
  fs.AddFile("p"_fn, file);
  EXPECT_EQ(Load(fs, "p", "p")[5], Rgb(0x34, 0x78, 0xBC));
}

TEST(PaletteReaderTest, ShortFilesLeaveTheKeptValuesAsTheyWere) {
  // Byte 1031 is the last one needed for entry 127: 10 + 8 * 127 + 5. Each byte holds its own
  // offset modulo 256, so a result shows where it was read.
  Bytes low(1032);
  for (std::size_t i = 0; i < low.size(); ++i) low[i] = static_cast<std::uint8_t>(i);
  struct Case {
    const char* what;
    std::size_t low_size;
    Color entry0;
    Color entry1;
    Color entry127;
  };
  // A component that gets only its first byte takes that value: 13 bytes end after byte 12, so
  // green is 12 instead of 13. Components that get nothing keep the previous entry's value, and so
  // do all later entries, which is why entry 127 repeats entry 1 in the short cases.
  const Case cases[] = {
      // Before any byte the kept values are 0.
      {"empty", 0, 0, 0, 0},
      {"only red's first byte", 11, Rgb(10, 0, 0), Rgb(10, 0, 0), Rgb(10, 0, 0)},
      {"red whole, green's first", 13, Rgb(11, 12, 0), Rgb(11, 12, 0), Rgb(11, 12, 0)},
      {"entry 0 whole", 18, Rgb(11, 13, 15), Rgb(11, 13, 15), Rgb(11, 13, 15)},
      {"entry 1 without blue", 22, Rgb(11, 13, 15), Rgb(19, 21, 15), Rgb(19, 21, 15)},
      {"entry 1 with only green's first byte", 21, Rgb(11, 13, 15), Rgb(19, 20, 15),
       Rgb(19, 20, 15)},
      {"last byte missing", 1031, Rgb(11, 13, 15), Rgb(19, 21, 23),
       Rgb(static_cast<std::uint8_t>(1027), static_cast<std::uint8_t>(1029),
           static_cast<std::uint8_t>(1030))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    fs.AddFile("low"_fn, Bytes(low.begin(), low.begin() + static_cast<std::ptrdiff_t>(c.low_size)));
    fs.AddFile("high"_fn, {});
    const ColorTable table = Load(fs);
    EXPECT_EQ(table[0], c.entry0);
    EXPECT_EQ(table[1], c.entry1);
    EXPECT_EQ(table[127], c.entry127);
    // An empty second file repeats entry 127 everywhere: the values kept from the last read carry
    // across files.
    for (std::size_t i = 128; i < 256; ++i) ASSERT_EQ(table[i], c.entry127) << i;
  }
}

TEST(PaletteReaderTest, SecondFileIsReadOnlyFromOffset1034) {
  Bytes high(2056, 0);
  high[1035] = 0x11;  // entry 128: red
  high[2055] = 0x22;  // entry 255: blue, the last byte read
  MemoryFileSystem fs;
  fs.AddFile("low"_fn, Bytes(1032, 0xEE));
  fs.AddFile("high"_fn, high);
  const ColorTable table = Load(fs);
  // Entry 127 left 0xEE in all three components; the zeros here show that the second file's bytes
  // replaced them.
  EXPECT_EQ(table[128], Rgb(0x11, 0, 0));
  EXPECT_EQ(table[255], Rgb(0, 0, 0x22));
}

}  // namespace
}  // namespace sprite2bmp
