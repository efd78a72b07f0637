/*
 * Reads the header, then eight bytes per image, and closes the list with an entry holding the
 * archive's size, so that DataLength() can subtract neighbours for the last image too.
 */
#include "formats/archive_index.h"

#include "formats/byte_order.h"

namespace sprite2bmp {

// `i` must be below ImageCount. Offsets 100 and then 40 give -60, so callers can get a negative
// length.
std::int32_t ArchiveIndex::DataLength(std::size_t i) const {
  // Offsets are arbitrary: wrap around as 32-bit numbers do, without signed overflow.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(Entries[i + 1].DataOffset) -
                                   static_cast<std::uint32_t>(Entries[i].DataOffset));
}

ArchiveIndex ReadArchiveIndex(TFileStream& archive) {
  ArchiveIndex index;
  std::uint8_t count[2] = {0, 0};
  archive.Read(count, sizeof count);
  index.ImageCount = BigEndianWord(count);
  archive.ReadByte(index.FrameWidth);
  archive.ReadByte(index.FrameHeight);

  index.Entries.assign(std::size_t{index.ImageCount} + 1, TImageEntry{});
  for (std::size_t i = 0; i < index.ImageCount; ++i) {
    TImageEntry& entry = index.Entries[i];
    archive.ReadByte(entry.X);
    archive.ReadByte(entry.Y);
    archive.ReadByte(entry.Width);
    archive.ReadByte(entry.Height);
    // Zeroed for each entry, so that a short read keeps no bytes of the previous offset.
    std::uint8_t offset[4] = {0, 0, 0, 0};
    archive.Read(offset, sizeof offset);
    entry.DataOffset = static_cast<std::int32_t>(BigEndianLong(offset));
  }
  if (index.ImageCount > 0) {
    index.Entries.back().DataOffset = static_cast<std::int32_t>(archive.Size());
  }
  return index;
}

}  // namespace sprite2bmp
