// PNG files of pictures whose key colour stands for transparency, written chunk by chunk over
// zlib.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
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

  /// Replaces `out` with an 8-bit indexed PNG file of the palette entries `entries` (each side 1
  /// or more) whose palette is `palette` in order (1 to 256 colours, more than the largest
  /// entry): a pixel's value in the file is its entry. Entry i has alpha `alpha[i]`, and 255
  /// past the end of `alpha` (no transparency chunk when it is empty). Throws std::bad_alloc
  /// when memory runs out.
  void EncodeEntries(const IndexRows& entries, std::span<const Color> palette,
                     std::span<const std::uint8_t> alpha, std::vector<std::uint8_t>& out);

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
  // zlib's stream, kept from one picture to the next.
  class Deflater;
  std::unique_ptr<Deflater> deflater_;
  std::vector<std::uint8_t> data_;  // the compressed image data
};

/// The shape of an animated PNG file: every frame covers the whole picture and replaces the one
/// before, pixels of the colour `transparent` have alpha 0, and it loops for ever.
/// The frame rates the programs offer for an animation (--fps and the page), and the default.
inline constexpr unsigned kMinAnimationFps = 1;
inline constexpr unsigned kMaxAnimationFps = 1000;
inline constexpr unsigned kDefaultAnimationFps = 10;

struct AnimationShape {
  int width = 0;  // each side 1 or more
  int height = 0;
  std::uint32_t frames = 0;             // 1 or more
  unsigned fps = kDefaultAnimationFps;  // frames per second, 1 to 65535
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

/// The colours of a picture seen a band of rows at a time, top to bottom: from them a
/// PngRowWriter makes the choice that PngEncoder::Encode() makes for the whole picture.
class PngColors {
 public:
  explicit PngColors(Color transparent);

  /// The picture's next rows.
  void See(const PixelRows& rows);

 private:
  friend class PngRowWriter;

  Color transparent_;
  bool has_transparent_ = false;
  std::vector<Color> opaque_;           // in order of first appearance; no more than 257 are kept
  std::vector<std::uint32_t> keys_;     // a table of the colours seen, 0 where free
  std::vector<std::uint16_t> indices_;  // each colour's place in opaque_
};

/// Where a PngRowWriter puts the file; either call throws when the bytes cannot be stored.
class PngSink {
 public:
  virtual ~PngSink() = default;
  /// Appends `bytes` to the file.
  virtual void Append(std::span<const std::uint8_t> bytes) = 0;
  /// Overwrites bytes written before, at `offset` from the start of the file.
  virtual void Overwrite(std::int64_t offset, std::span<const std::uint8_t> bytes) = 0;
};

/// Writes a PNG file a band of rows at a time, with the bytes that PngEncoder::Encode() gives for
/// the whole picture: memory holds one row and zlib's stream, whatever the picture's size.
class PngRowWriter {
 public:
  /// Writes everything before the pixels of a picture of `width` x `height` (each 1 or more)
  /// whose every row `colors` has seen.
  PngRowWriter(int width, int height, const PngColors& colors, PngSink& sink);
  /// Writes everything before the pixels of a picture of palette entries, with the palette and
  /// alpha of PngEncoder::EncodeEntries(); its rows come through WriteEntries().
  PngRowWriter(int width, int height, std::span<const Color> palette,
               std::span<const std::uint8_t> alpha, PngSink& sink);
  ~PngRowWriter();
  PngRowWriter(const PngRowWriter&) = delete;
  PngRowWriter& operator=(const PngRowWriter&) = delete;

  /// The picture's next rows, as `colors` saw them.
  void Write(const PixelRows& rows);
  /// The next rows of a picture of palette entries.
  void WriteEntries(const IndexRows& rows);
  /// After the last row: ends the pixel data and the file.
  void Finish();

 private:
  class Stream;

  // Writes the signature, the header and `chunks`, and begins the image data chunk.
  void Begin(int height, std::uint8_t color_type,
             const std::vector<std::pair<const char*, std::vector<std::uint8_t>>>& chunks);
  void Deflate(int flush);
  // Compresses the row in row_.
  void DeflateRow();

  const PngColors* colors_ = nullptr;  // none for a picture of palette entries
  PngSink& sink_;
  int width_;
  bool indexed_ = false;
  std::uint8_t first_index_ = 0;  // the index of colors_.opaque_[0]
  std::vector<std::uint8_t> row_;
  std::vector<std::uint8_t> out_;
  std::unique_ptr<Stream> stream_;
  std::int64_t data_at_ = 0;     // where the image data chunk's length goes
  std::uint32_t data_size_ = 0;  // the chunk's bytes so far
  std::uint32_t crc_ = 0;
};

}  // namespace sprite2bmp
