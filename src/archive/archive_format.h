// The archive's layout, every byte of it: the header, the index, the run-length items and the
// rule that tells stored data from run-length. The reader, the writer, the listing and the page
// take it from here.
//
//   header   image count (16 bits), frame width, frame height (a byte each)
//   index    per image: x, y, width, height (a byte each), offset of its data in the file (32 bits)
//   data     per image, either stored (one palette index per pixel, row by row) or run-length
//            rows of items, each row ended by kEndOfRow (or 0xFF):
//              1 to 0x7F       that many palette indices follow
//              0x80 | (s - 1)  skip s pixels, then a byte n and n palette indices
// Numbers are big-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/byte_order.h"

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

namespace archive_format {

inline constexpr std::size_t kHeaderSize = 4;
inline constexpr std::size_t kCountAt = 0;
inline constexpr std::size_t kFrameWidthAt = 2;
inline constexpr std::size_t kFrameHeightAt = 3;
inline constexpr std::size_t kEntrySize = 8;
inline constexpr std::size_t kMaxImages = 0xFFFF;

/// Where the header and the index of `image_count` images end.
constexpr std::int64_t IndexEnd(std::size_t image_count) {
  return static_cast<std::int64_t>(kHeaderSize + kEntrySize * image_count);
}

/// Data whose length is exactly width x height is stored plainly, anything else run-length.
constexpr bool IsStored(const ImageEntry& entry, std::int32_t data_length) {
  return std::int32_t{entry.width} * std::int32_t{entry.height} == data_length;
}

/// Run-length control bytes.
inline constexpr std::uint8_t kEndOfRow = 0x00;
inline constexpr std::uint8_t kSkip = 0x80;
/// The most pixels one item carries, and the most the writer skips with one.
inline constexpr int kMaxRun = 127;

constexpr bool EndsRow(std::uint8_t control) { return control == kEndOfRow || control == 0xFF; }
/// After EndsRow(): whether `control` is a count of palette indices that follow.
constexpr bool IsLiteral(std::uint8_t control) { return control < kSkip; }
/// A skip's control byte: the pixels it passes over, 1 to 128.
constexpr std::size_t SkipLength(std::uint8_t control) { return std::size_t{control & 0x7Fu} + 1; }
constexpr std::uint8_t SkipControl(int pixels) {
  return static_cast<std::uint8_t>(kSkip | (pixels - 1));
}
/// The count of palette indices after a skip.
constexpr std::uint8_t CountAfterSkip(std::uint8_t byte) { return byte & 0x7F; }

/// The entry in the kEntrySize bytes at `bytes`.
constexpr ImageEntry UnpackEntry(const std::uint8_t* bytes) {
  return {.y = bytes[1],
          .x = bytes[0],
          .width = bytes[2],
          .height = bytes[3],
          .data_offset = static_cast<std::int32_t>(ReadBigEndian32(bytes + 4))};
}

/// Writes `entry` with its data at `offset` into the kEntrySize bytes at `out`.
constexpr void PackEntry(const ImageEntry& entry, std::uint32_t offset, std::uint8_t* out) {
  out[0] = entry.x;
  out[1] = entry.y;
  out[2] = entry.width;
  out[3] = entry.height;
  PutBigEndian32(out + 4, offset);
}

}  // namespace archive_format
}  // namespace sprite2bmp
