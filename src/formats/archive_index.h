// The archive's header and its index of images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "stream/file_stream.h"

namespace sprite2bmp {

/// One image of the archive. On file `X` comes first; in memory `Y` does.
struct TImageEntry {
  std::uint8_t Y = 0;
  std::uint8_t X = 0;
  std::uint8_t Width = 0;
  std::uint8_t Height = 0;
  /// Absolute offset of the pixel data; negative for offsets of 2 GiB and more.
  std::int32_t DataOffset = 0;
};
static_assert(offsetof(TImageEntry, Y) == 0 && offsetof(TImageEntry, X) == 1 &&
              offsetof(TImageEntry, Width) == 2 && offsetof(TImageEntry, Height) == 3 &&
              offsetof(TImageEntry, DataOffset) == 4);

struct ArchiveIndex {
  std::uint16_t ImageCount = 0;
  std::uint8_t FrameWidth = 0;
  std::uint8_t FrameHeight = 0;
  /// ImageCount entries and a sentinel whose DataOffset is the archive's size (0 when there are
  /// no images).
  std::vector<TImageEntry> Entries;

  /// Bytes from image `i`'s data to the next entry's, as a signed 32-bit difference.
  std::int32_t DataLength(std::size_t i) const;
};

/// Reads the header and index from `archive`, which stands at offset 0. Fields whose bytes lie
/// past the end of the file keep zeros in their missing trailing bytes. Nothing is validated.
ArchiveIndex ReadArchiveIndex(TFileStream& archive);

}  // namespace sprite2bmp
