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

  /// Replaces `out` with the compressed image data (what the image data chunks of a PNG file
  /// hold) of `pixels` (each side 1 or more) stored as red, green and blue: the frames of an
  /// animation share one colour type, and their colours differ from frame to frame.
  void EncodeTrueColorData(const PixelRows& pixels, std::vector<std::uint8_t>& out);

 private:
  // Fills plane_ with one index per pixel and palette_ with the colours; index 0 is kept for
  // the transparent colour when `keep_zero`. False when the colours do not fit in 256 indices.
  bool IndexColors(const PixelRows& pixels, Color transparent, bool keep_zero);
  void EncodeIndexed(const PixelRows& pixels, std::vector<std::uint8_t>& out);
  void EncodeKeyed(const PixelRows& pixels, Color transparent, std::vector<std::uint8_t>& out);
  // Fills plane_ with red, green and blue; true when a pixel has the colour `transparent`.
  bool PlaneOfRgb(const PixelRows& pixels, Color transparent);

  std::vector<std::uint8_t> plane_;  // colour indices, or red, green and blue
  std::vector<Color> palette_;
  bool has_transparent_ = false;
  std::vector<std::uint32_t> keys_;    // a table of the colours seen, 0 where free
  std::vector<std::uint8_t> indices_;  // the index of the colour in the same place of keys_
  std::unique_ptr<Deflater> deflater_;
};

/// The shape of an animated PNG file: every frame covers the whole picture and replaces the one
/// before, pixels of the colour `transparent` have alpha 0, and it loops for ever.
struct AnimationShape {
  int width = 0;  // each side 1 or more
  int height = 0;
  std::uint32_t frames = 0;  // 1 or more
  unsigned fps = 10;         // frames per second, 1 to 65535
  Color transparent = 0;
};

/// The signature and the chunks before the first frame: header, transparency, animation control.
std::vector<std::uint8_t> AnimationStart(const AnimationShape& shape);

/// Replaces `out` with frame `k`'s chunks: its frame control and its data, from
/// PngEncoder::EncodeTrueColorData(), as image data for frame 0 (what a reader without
/// animation shows) and as frame data after it.
void AnimationFrame(const AnimationShape& shape, std::uint32_t k,
                    const std::vector<std::uint8_t>& data, std::vector<std::uint8_t>& out);

/// The end chunk.
std::vector<std::uint8_t> AnimationEnd();

}  // namespace sprite2bmp
