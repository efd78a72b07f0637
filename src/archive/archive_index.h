// The archive's header and its index of images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/archive_format.h"
#include "io/file_stream.h"

namespace sprite2bmp {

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
  std::int64_t IndexEnd() const { return archive_format::IndexEnd(image_count); }

  /// Whether image `i`'s data starts or, by its length, ends past the end of a file of
  /// `file_size` bytes.
  bool DataOutsideFile(std::size_t i, std::int64_t file_size) const;

  /// Whether the frame has pixels. A side of 0 leaves none, and a PNG file cannot be empty: such
  /// an archive gives no PNG files, no animation and no frame pictures.
  bool FrameHasPixels() const { return frame_width > 0 && frame_height > 0; }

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
