// Draws an image's pixel data, stored or run-length encoded, into the frame.
#pragma once

#include <array>
#include <cstdint>

#include "archive/archive_index.h"
#include "archive/color_table.h"
#include "image/frame.h"
#include "image/index_frame.h"
#include "io/file_stream.h"

namespace sprite2bmp {

/// Decodes one image after another. The values kept from the last read live as long as the
/// decoder: a read at or past the end of the archive leaves each as the last image or row left
/// it.
class PixelDecoder {
 public:
  explicit PixelDecoder(const ColorTable& colors);

  /// Reads the entry's pixels from where `archive` stands and draws them at (X, Y) in `frame`;
  /// pixels outside the frame are dropped. Always comes to an end, whatever the bytes.
  void Decode(const ImageEntry& entry, std::int32_t data_length, FileStream& archive, Frame& frame);
  /// The same, keeping the entries: the pixels it draws become covered with their entry, the
  /// pixels that skips pass over uncovered. Leaves the decoder as drawing into a Frame would.
  void Decode(const ImageEntry& entry, std::int32_t data_length, FileStream& archive,
              IndexFrame& frame);

  /// The values kept from the last read: restored, the next image decodes as it would after the
  /// images that left them.
  struct Kept {
    std::uint8_t pixel = 0;
    std::uint8_t control = 0;
    std::uint8_t run = 0;
  };
  Kept KeptValues() const { return {pixel_, control_, run_}; }
  void Restore(const Kept& kept) {
    pixel_ = kept.pixel;
    control_ = kept.control;
    run_ = kept.run;
  }

 private:
  // Where the next pixel of the current row goes, and how a pixel is stored there.
  struct ColorTarget;
  struct EntryTarget;

  enum class ItemEnd { kNextItem, kRowDone, kImageDone };

  template <typename Target, typename Picture>
  void DecodeStored(const ImageEntry& entry, FileStream& archive, Picture& picture);
  template <typename Target, typename Picture>
  void DecodeRunLength(const ImageEntry& entry, FileStream& archive, Picture& picture);
  // Decodes the items of one row that lie wholly in the read buffer; false when it stopped
  // before the row's terminator.
  template <typename Target>
  bool DecodeBufferedItems(FileStream& archive, Target& target);
  // Decodes one item however the bytes arrive, also at the end of the file.
  template <typename Target>
  ItemEnd DecodeItem(FileStream& archive, Target& target);
  template <typename Target>
  void DrawLiteral(std::size_t count, FileStream& archive, Target& target);

  // Blue, green, red as the frame stores them, then a spare byte, so that a pixel is one 4-byte
  // store whose last byte the next pixel overwrites.
  using StoredColor = std::uint32_t;
  std::array<StoredColor, 256> colors_{};
  StoredColor skip_color_ = 0;
  std::uint8_t pixel_ = 0;
  std::uint8_t control_ = 0;
  std::uint8_t run_ = 0;  // the byte after a skip's control byte
  std::array<std::uint8_t, 256> scratch_{};
};

/// Draws image `n` as the run through every image in order draws it: positions `archive` at the
/// image's data (offsets of 2 GiB and more at the end of the file), sizes `frame` to the
/// archive's frame, fills it with the background and decodes into it. `decoder` holds what the
/// images before `n` left in it, and keeps what image `n` leaves.
void DrawImage(const ArchiveIndex& index, std::size_t n, FileStream& archive, PixelDecoder& decoder,
               Frame& frame);
/// DrawImage() keeping the entries: `frame` is sized and cleared (every pixel uncovered) before
/// the image is decoded into it.
void DrawImage(const ArchiveIndex& index, std::size_t n, FileStream& archive, PixelDecoder& decoder,
               IndexFrame& frame);

/// DrawImage() without a frame: only the decoder's state moves on, as drawing would move it.
void PassImage(const ArchiveIndex& index, std::size_t n, FileStream& archive,
               PixelDecoder& decoder);

/// Draws the archive's images into frames in ascending order from image 0: the values the
/// decoder kept from its last read carry from each image to the next, so the images skipped on
/// the way are decoded without a frame.
class ImageDrawer {
 public:
  ImageDrawer(const ArchiveIndex& index, FileStream& archive, const ColorTable& colors)
      : index_(index), archive_(archive), decoder_(colors) {}

  /// Draws image `n`, which comes after every image drawn before: a Frame of colours or an
  /// IndexFrame of entries.
  template <typename Picture>
  void Draw(std::size_t n, Picture& frame) {
    for (; next_ < n; ++next_) PassImage(index_, next_, archive_, decoder_);
    DrawImage(index_, n, archive_, decoder_, frame);
    next_ = n + 1;
  }

 private:
  const ArchiveIndex& index_;
  FileStream& archive_;
  PixelDecoder decoder_;
  std::size_t next_ = 0;
};

}  // namespace sprite2bmp
