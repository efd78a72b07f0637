#include "formats/palette_reader.h"

#include <cstdint>

#include "stream/file_stream.h"

namespace sprite2bmp {
namespace {

constexpr std::int64_t kFirstEntryOffset = 10;
constexpr std::int64_t kEntrySize = 8;

struct ComponentHolders {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// Each component is a two-byte field of which the second byte wins; both are read, so a file
// that ends between them leaves the first.
void ReadHalf(FileSystem& fs, const FileName& name, int first_index, ComponentHolders& holders,
              TColorTable& table) {
  TFileStream file(fs, name);
  for (int i = first_index; i < first_index + 128; ++i) {
    file.Seek(kFirstEntryOffset + kEntrySize * i);
    for (std::uint8_t* holder : {&holders.red, &holders.green, &holders.blue}) {
      file.ReadByte(*holder);
      file.ReadByte(*holder);
    }
    table[static_cast<std::size_t>(i)] =
        TColor{holders.red} | TColor{holders.green} << 8 | TColor{holders.blue} << 16;
  }
}

}  // namespace

void LoadColorTable(FileSystem& fs, const FileName& first, const FileName& second,
                    TColorTable& table) {
  ComponentHolders holders;  // shared by both files
  ReadHalf(fs, first, 0, holders, table);
  ReadHalf(fs, second, 128, holders, table);
}

}  // namespace sprite2bmp
