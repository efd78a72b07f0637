// The colour table that turns the archive's colour indices into colours, read from two palette
// files.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "image/color.h"
#include "io/file_stream.h"

namespace sprite2bmp {

using ColorTable = std::array<Color, 256>;

/// A palette file holds 256 entries of 8 bytes after a 10-byte preamble; entry i's red, green
/// and blue are its bytes 1, 3 and 5. Entries 0 to 127 come from the first file, 128 to 255 from
/// the second. A byte past the end of a file leaves its component as the entry before had it (0
/// before any byte), also across the two files.
class PaletteReader {
 public:
  static constexpr std::int64_t kFullFileSize = 10 + 8 * 256;

  void ReadFirstHalf(FileStream& file) { ReadHalf(file, 0); }
  void ReadSecondHalf(FileStream& file) { ReadHalf(file, 128); }

  const ColorTable& Table() const { return table_; }

 private:
  void ReadHalf(FileStream& file, int first_index);

  ColorTable table_{};
  std::uint8_t red_ = 0;
  std::uint8_t green_ = 0;
  std::uint8_t blue_ = 0;
};

/// How a picture of palette entries shows uncovered and magenta pixels: uncovered pixels take
/// the lowest magenta entry, and every magenta entry is fully transparent, as the colour pictures
/// make every magenta pixel transparent.
struct EntryTransparency {
  std::uint8_t uncovered = 0;
  /// Each entry's alpha up to the last magenta one: 0 for magenta entries, 255 for the others.
  std::vector<std::uint8_t> alpha;
};

/// None when no entry is magenta: such a table has no entry for the uncovered pixels.
std::optional<EntryTransparency> TransparencyOfEntries(const ColorTable& colors);

/// The colour table and the sizes of the two files it came from.
struct Palettes {
  ColorTable colors{};
  std::int64_t first_size = 0;
  std::int64_t second_size = 0;
};

/// Reads the first palette file, then the second: `open(0)` and `open(1)` give each at offset 0,
/// and the first is closed before the second is opened. Whatever `open` throws passes through.
Palettes ReadPalettes(const std::function<FileStream(int which)>& open);

}  // namespace sprite2bmp
