// The archive's header and its index of images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "io/file_stream.h"

namespace sprite2bmp {

/// One image of the archive: its place in the frame, its size and where its pixel data lies.
struct ImageEntry {
  std::uint8_t y = 0;
  std::uint8_t x = 0;
  std::uint8_t width = 0;
  std::uint8_t height = 0;
  /// Absolute offset of the pixel data; negative for offsets of 2 GiB and more.
  std::int32_t data_offset = 0;
};

struct ArchiveIndex {
  std::uint16_t image_count = 0;
  std::uint8_t frame_width = 0;
  std::uint8_t frame_height = 0;
  /// image_count entries and a sentinel whose data_offset is the archive's size (0 when there are
  /// no images).
  std::vector<ImageEntry> entries;

  /// Bytes from image `i`'s data to the next entry's, as a signed 32-bit difference.
  std::int32_t DataLength(std::size_t i) const;

  /// Where the header and the index end: a shorter file has no room for them all.
  std::int64_t IndexEnd() const { return 4 + 8 * std::int64_t{image_count}; }

  /// Whether image `i`'s data starts or, by its length, ends past the end of a file of
  /// `file_size` bytes.
  bool DataOutsideFile(std::size_t i, std::int64_t file_size) const;

  /// Whether image `i` reaches past the frame's right or bottom edge.
  bool OutsideFrame(std::size_t i) const {
    return entries[i].x + entries[i].width > frame_width ||
           entries[i].y + entries[i].height > frame_height;
  }
};

/// Reads the header and index from `archive`, which stands at offset 0. Fields whose bytes lie
/// past the end of the file keep zeros in their missing trailing bytes. Nothing is validated.
ArchiveIndex ReadArchiveIndex(FileStream& archive);

/// An archive's header and index with the size of its file: what can be known of it before a
/// pixel is decoded.
struct ArchiveFacts {
  ArchiveIndex index;
  std::int64_t archive_size = 0;

  /// The file ends inside the index: the entries past its end are zeros.
  bool IndexPastEnd() const { return index.IndexEnd() > archive_size; }
  bool DataOutsideFile(std::size_t n) const { return index.DataOutsideFile(n, archive_size); }
};

/// ReadArchiveIndex() and the file's size.
ArchiveFacts ReadArchiveFacts(FileStream& archive);

}  // namespace sprite2bmp
