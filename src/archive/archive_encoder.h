// Packs frames into an archive whose images the decoder draws back exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/archive_index.h"
#include "image/index_frame.h"

namespace sprite2bmp {

/// The most bytes of pixel data that EncodeImage() writes for a frame of this size.
constexpr std::size_t MaxImageDataSize(int frame_width, int frame_height) {
  // A pixel takes at most 2 bytes (a lone literal, or a skip of one joined with one), a row one
  // more, then the extra row and a byte to spare.
  return static_cast<std::size_t>(frame_height) * (2 * static_cast<std::size_t>(frame_width) + 1) +
         2;
}

/// Writes the pixel data of the image that draws `frame` at `out`, which has room for
/// MaxImageDataSize(), puts its length in `size` and returns the image's entry (its data_offset
/// left 0). The image is the smallest box around the pixels `frame` marks covered, stored when it
/// covers the whole box and run-length encoded otherwise; its data never has a length that the
/// converter would read as the other encoding. A frame without covered pixels gives an image of 0 x
/// 0 pixels without data.
ImageEntry EncodeImage(const IndexFrame& frame, std::uint8_t* out, std::size_t& size);

/// EncodeImage() appending to `data`.
ImageEntry EncodeImage(const IndexFrame& frame, std::vector<std::uint8_t>& data);

/// An archive that would break a limit of the format.
class ArchiveLimitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Collects the images of an archive in order and lays out the file.
class ArchiveEncoder {
 public:
  static constexpr std::size_t kMaxImages = archive_format::kMaxImages;
  /// Offsets and the file size must stay below 2 GiB for the converter to read them.
  static constexpr std::uint32_t kMaxFileSize = 0x7FFF'FFFF;

  /// Frames of `frame_width` x `frame_height` pixels (each 0 to 255). `max_file_size` lowers the
  /// limit on the file's size, for tests.
  ArchiveEncoder(int frame_width, int frame_height, std::uint32_t max_file_size = kMaxFileSize);

  /// Adds the image that draws `frame`, which has the archive's frame size. Throws
  /// ArchiveLimitError, and adds nothing, when the archive would hold too many images or grow
  /// too large.
  void Add(const IndexFrame& frame);
  /// Adds an image that EncodeImage() made elsewhere: its entry and its data; throws as above.
  void Add(ImageEntry entry, std::span<const std::uint8_t> data);

  std::size_t ImageCount() const { return entries_.size(); }
  int Width() const { return frame_width_; }
  int Height() const { return frame_height_; }

  /// The header and the index; the data follows them in the file.
  std::vector<std::uint8_t> HeaderAndIndex() const;
  /// The data of the images added since the last ReleaseData(), in order, in pieces.
  std::vector<std::span<const std::uint8_t>> Data() const;
  /// Bytes in Data().
  std::uint64_t HeldDataSize() const { return held_size_; }
  /// Forgets Data() (which the caller has stored elsewhere) but keeps the index, so that memory
  /// does not grow with the archive.
  void ReleaseData();
  /// Every image's data, held or released.
  std::uint64_t DataSize() const { return data_size_; }

 private:
  // Data goes into blocks that never move: no copying as an archive of 2 GiB grows.
  struct Block {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t capacity = 0;
    std::size_t size = 0;
  };
  static constexpr std::size_t kBlockSize = 4 << 20;

  std::uint8_t frame_width_;
  std::uint8_t frame_height_;
  std::uint32_t max_file_size_;
  std::vector<ImageEntry> entries_;  // data_offset relative to the start of the data
  std::vector<Block> blocks_;
  std::uint64_t data_size_ = 0;
  std::uint64_t held_size_ = 0;
};

}  // namespace sprite2bmp
