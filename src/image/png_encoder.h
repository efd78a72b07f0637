// PNG files of pictures whose key colour stands for transparency: the one place that sees the
// PNG library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "image/color.h"
#include "image/pixel_rows.h"

namespace sprite2bmp {

/// Writes PNG files. Keeps its working memory from one picture to the next; one encoder per
/// thread.
class PngEncoder {
 public:
  PngEncoder();
  ~PngEncoder();
  PngEncoder(const PngEncoder&) = delete;
  PngEncoder& operator=(const PngEncoder&) = delete;

  /// zlib's stream, kept from one picture to the next; known only to png_encoder.cc.
  class Deflater;

  /// Replaces `out` with a PNG file of `pixels` (each side 1 or more) in which pixels of the
  /// colour `transparent` have alpha 0 and all others alpha 255. A picture of at most 256
  /// colours is stored as colour indices with a transparency entry, any other as red, green
  /// and blue with the transparent colour named in a transparency chunk: both keep every colour
  /// exact and take less room than RGBA. Throws std::bad_alloc when memory runs out.
  void Encode(const PixelRows& pixels, Color transparent, std::vector<std::uint8_t>& out);

 private:
  // Fills plane_ with one index per pixel and palette_ with the colours; index 0 is kept for
  // the transparent colour when `keep_zero`. False when the colours do not fit in 256 indices.
  bool IndexColors(const PixelRows& pixels, Color transparent, bool keep_zero);
  void EncodeIndexed(const PixelRows& pixels, std::vector<std::uint8_t>& out);
  void EncodeKeyed(const PixelRows& pixels, Color transparent, std::vector<std::uint8_t>& out);

  std::vector<std::uint8_t> plane_;  // colour indices, or red, green and blue
  std::vector<Color> palette_;
  bool has_transparent_ = false;
  std::vector<std::uint32_t> keys_;    // a table of the colours seen, 0 where free
  std::vector<std::uint8_t> indices_;  // the index of the colour in the same place of keys_
  std::unique_ptr<Deflater> deflater_;
};

}  // namespace sprite2bmp
