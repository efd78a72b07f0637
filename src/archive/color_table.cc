#include "archive/color_table.h"

namespace sprite2bmp {
namespace {

constexpr std::int64_t kFirstEntryOffset = 10;
constexpr std::int64_t kEntrySize = 8;

}  // namespace

// Each component is a two-byte field of which the second byte wins; both are read, so a file
// that ends between them leaves the first.
void PaletteReader::ReadHalf(FileStream& file, int first_index) {
  for (int i = first_index; i < first_index + 128; ++i) {
    file.Seek(kFirstEntryOffset + kEntrySize * i);
    for (std::uint8_t* component : {&red_, &green_, &blue_}) {
      file.ReadByte(*component);
      file.ReadByte(*component);
    }
    table_[static_cast<std::size_t>(i)] = MakeColor(red_, green_, blue_);
  }
}

Palettes ReadPalettes(const std::function<FileStream(int which)>& open) {
  Palettes palettes;
  PaletteReader reader;
  {
    FileStream first = open(0);
    palettes.first_size = first.Size();
    reader.ReadFirstHalf(first);
  }
  FileStream second = open(1);
  palettes.second_size = second.Size();
  reader.ReadSecondHalf(second);
  palettes.colors = reader.Table();
  return palettes;
}

std::optional<EntryTransparency> TransparencyOfEntries(const ColorTable& colors) {
  std::optional<EntryTransparency> transparency;
  for (std::size_t i = colors.size(); i-- > 0;) {
    if (colors[i] != kBackground) continue;
    if (!transparency) transparency.emplace().alpha.assign(i + 1, 255);
    transparency->alpha[i] = 0;
    transparency->uncovered = static_cast<std::uint8_t>(i);
  }
  return transparency;
}

}  // namespace sprite2bmp
