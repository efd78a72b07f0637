#include "archive/archive_index.h"

#include <utility>

#include "archive/byte_order.h"

namespace sprite2bmp {

std::int32_t ArchiveIndex::DataLength(std::size_t i) const {
  // Offsets are arbitrary: wrap around as 32-bit numbers do, without signed overflow.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(entries[i + 1].data_offset) -
                                   static_cast<std::uint32_t>(entries[i].data_offset));
}

bool ArchiveIndex::DataOutsideFile(std::size_t i, std::int64_t file_size) const {
  const std::int64_t offset = entries[i].data_offset;
  const std::int64_t length = DataLength(i);
  return offset < 0 || offset > file_size || (length > 0 && offset + length > file_size);
}

ArchiveIndex ReadArchiveIndex(FileStream& archive) {
  ArchiveIndex index;
  std::uint8_t count[2] = {0, 0};
  archive.Read(count, sizeof count);
  index.image_count = ReadBigEndian16(count);
  archive.ReadByte(index.frame_width);
  archive.ReadByte(index.frame_height);

  index.entries.assign(std::size_t{index.image_count} + 1, ImageEntry{});
  for (std::size_t i = 0; i < index.image_count; ++i) {
    ImageEntry& entry = index.entries[i];
    archive.ReadByte(entry.x);
    archive.ReadByte(entry.y);
    archive.ReadByte(entry.width);
    archive.ReadByte(entry.height);
    std::uint8_t offset[4] = {0, 0, 0, 0};
    archive.Read(offset, sizeof offset);
    entry.data_offset = static_cast<std::int32_t>(ReadBigEndian32(offset));
  }
  if (index.image_count > 0) {
    index.entries.back().data_offset = static_cast<std::int32_t>(archive.Size());
  }
  return index;
}

ArchiveFacts ReadArchiveFacts(FileStream& archive) {
  ArchiveIndex index = ReadArchiveIndex(archive);
  return {std::move(index), archive.Size()};
}

}  // namespace sprite2bmp
