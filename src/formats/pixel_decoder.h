// Draws an image's pixel data, stored or run-length encoded, into the frame.
#pragma once

#include <array>
#include <cstdint>

#include "formats/archive_index.h"
#include "formats/color.h"
#include "image/frame.h"
#include "stream/file_stream.h"

namespace sprite2bmp {

/// Data whose length is exactly Width x Height is stored plainly, anything else run-length.
bool IsStored(const TImageEntry& entry, std::int32_t data_length);

/// Decodes one image after another. The byte holders live as long as the decoder: a read at or
/// past the end of the archive leaves the holder as the last image or row left it.
class PixelDecoder {
 public:
  explicit PixelDecoder(const TColorTable& colors);

  /// Reads the entry's pixels from where `archive` stands and draws them at (X, Y) in `frame`;
  /// pixels outside the frame are dropped. Always comes to an end, whatever the bytes.
  void Decode(const TImageEntry& entry, std::int32_t data_length, TFileStream& archive,
              Frame& frame);

 private:
  struct Target;

  enum class ItemEnd { kNextItem, kRowDone, kImageDone };

  void DecodeStored(const TImageEntry& entry, TFileStream& archive, Frame& frame);
  void DecodeRunLength(const TImageEntry& entry, TFileStream& archive, Frame& frame);
  // Decodes the items of one row that lie wholly in the read buffer; false when it stopped
  // before the row's terminator.
  bool DecodeBufferedItems(TFileStream& archive, Target& target);
  // Decodes one item however the bytes arrive, also at the end of the file.
  ItemEnd DecodeItem(TFileStream& archive, Target& target);
  void DrawLiteral(std::size_t count, TFileStream& archive, Target& target);
  void DrawIndices(const std::uint8_t* indices, std::size_t count, Target& target) const;
  void DrawSkip(std::size_t count, Target& target) const;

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

}  // namespace sprite2bmp
