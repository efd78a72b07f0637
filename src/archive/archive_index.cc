/*
 * Reads the header and index in one forward pass, then derives an image's data length from the
 * offset of the entry after it, so a sentinel holding the file size closes the list.
 */
#include "archive/archive_index.h"

#include <utility>

namespace sprite2bmp {

// `i` must be below image_count, since entry i + 1 is read too.
std::int32_t ArchiveIndex::DataLength(std::size_t i) const {
  // Offsets are arbitrary: wrap around as 32-bit numbers do, without signed overflow.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(entries[i + 1].data_offset) -
                                   static_cast<std::uint32_t>(entries[i].data_offset));
}

bool ArchiveIndex::DataOutsideFile(std::size_t i, std::int64_t file_size) const {
  const std::int64_t offset = entries[i].data_offset;
  const std::int64_t length = DataLength(i);
  // Lengths of 0 or less, from repeated or descending offsets, pass here. The 64-bit sum cannot
  // overflow: offset 100 and length 50 give 150, outside a file of 120 bytes.
  return offset < 0 || offset > file_size || (length > 0 && offset + length > file_size);
}

ArchiveIndex ReadArchiveIndex(FileStream& archive) {
  ArchiveIndex index;
  // Bytes past the end of the file stay zeros.
  std::uint8_t header[archive_format::kHeaderSize] = {};
  archive.Read(header, sizeof header);
  index.image_count = ReadBigEndian16(header + archive_format::kCountAt);
  index.frame_width = header[archive_format::kFrameWidthAt];
  index.frame_height = header[archive_format::kFrameHeightAt];

  index.entries.assign(std::size_t{index.image_count} + 1, ImageEntry{});
  for (std::size_t i = 0; i < index.image_count; ++i) {
    // Zeroed afresh for each image, so a short read cannot keep bytes of the previous entry.
    std::uint8_t entry[archive_format::kEntrySize] = {};
    archive.Read(entry, sizeof entry);
    index.entries[i] = archive_format::UnpackEntry(entry);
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
