#include "image/png_encoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <utility>

#include "image/bmp_layout.h"
#include "io/byte_order.h"

namespace sprite2bmp {
namespace {

// zlib's fastest level: on 1,000 frames of the benchmark archive, with filter None, level 6 made
// the files 2% larger and took twice as long. Matching only runs of one byte value (Z_RLE) made
// them 2.3 times larger: a transparent run of red, green and blue repeats every 3 bytes.
constexpr int kZlibLevel = 1;

// Filter None on every row: on those frames 43% smaller than a filter chosen per row, and twice
// as fast.
constexpr std::uint8_t kFilterNone = 0;

}  // namespace

// One deflate stream per encoder, reset for each picture: setting one up costs a quarter of a
// megabyte of tables, more than compressing a small frame.
class PngEncoder::Deflater {
 public:
  Deflater() = default;
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() {
    if (ready_) deflateEnd(&stream_);
  }

  // Replaces `out` with the zlib stream of `in`, compressed in one call.
  void Compress(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
    if (ready_) {
      if (deflateReset(&stream_) != Z_OK) throw std::bad_alloc();
    } else {
      ready_ = deflateInit2(&stream_, kZlibLevel, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
      if (!ready_) throw std::bad_alloc();
    }
    out.resize(deflateBound(&stream_, static_cast<uLong>(in.size())));
    stream_.next_in = const_cast<Bytef*>(in.data());
    stream_.avail_in = static_cast<uInt>(in.size());
    stream_.next_out = out.data();
    stream_.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream_, Z_FINISH) != Z_STREAM_END) throw std::bad_alloc();
    out.resize(stream_.total_out);
  }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

namespace {

unsigned int Crc32(const unsigned char* data, int length) {
  return static_cast<unsigned int>(crc32(0, data, static_cast<uInt>(length)));
}

// Appends a chunk: length, type, data, and the CRC of type and data.
void PutChunk(std::vector<std::uint8_t>& out, const char* type,
              const std::vector<std::uint8_t>& data) {
  AppendBigEndian32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  AppendBigEndian32(out, Crc32(out.data() + type_at, static_cast<int>(4 + data.size())));
}

constexpr std::uint8_t kTrueColor = 2;
constexpr std::uint8_t kIndexedColor = 3;

// Colours seen in a picture and their indices: open addressing over a table four times larger
// than the most colours an indexed picture can have.
constexpr std::size_t kTableSize = 1024;
constexpr std::uint32_t kUsed = 0x80000000;

std::size_t Hash(Color color) { return (color * 0x9E3779B1u) >> 22; }

using Chunks = std::vector<std::pair<const char*, std::vector<std::uint8_t>>>;

// The signature and the header chunk of a picture of 8-bit samples, not interlaced.
void PutSignatureAndHeader(std::vector<std::uint8_t>& out, int width, int height,
                           std::uint8_t color_type) {
  out.insert(out.end(), {137, 80, 78, 71, 13, 10, 26, 10});
  std::vector<std::uint8_t> header;
  AppendBigEndian32(header, static_cast<std::uint32_t>(width));
  AppendBigEndian32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, color_type, 0, 0, 0});
  PutChunk(out, "IHDR", header);
}

// Replaces `out` with a PNG file: header, `chunks` (a null type is left out), the image data
// `data` in one chunk, end.
void PutPng(std::vector<std::uint8_t>& out, int width, int height, std::uint8_t color_type,
            const Chunks& chunks, const std::vector<std::uint8_t>& data) {
  out.clear();
  PutSignatureAndHeader(out, width, height, color_type);
  for (const auto& [type, chunk] : chunks) {
    if (type != nullptr) PutChunk(out, type, chunk);
  }
  PutChunk(out, "IDAT", data);
  PutChunk(out, "IEND", {});
}

// The palette chunk of `palette` and, when `alpha` is not empty, the transparency chunk.
Chunks PaletteChunks(std::span<const Color> palette, std::span<const std::uint8_t> alpha) {
  Chunks chunks = {{"PLTE", {}}};
  for (const Color color : palette) {
    chunks[0].second.insert(chunks[0].second.end(), {RedOf(color), GreenOf(color), BlueOf(color)});
  }
  if (!alpha.empty()) chunks.push_back({"tRNS", {alpha.begin(), alpha.end()}});
  return chunks;
}

}  // namespace

PngEncoder::PngEncoder() : deflater_(std::make_unique<Deflater>()) {}

PngEncoder::~PngEncoder() = default;

void PngEncoder::Encode(const PixelRows& pixels, Color transparent,
                        std::vector<std::uint8_t>& out) {
  // Index 0 is kept for the transparent colour, so that the transparency entry is one byte;
  // 256 opaque colours fit only when no pixel is transparent (the first pass stops early).
  if (IndexColors(pixels, transparent, true) ||
      (!has_transparent_ && IndexColors(pixels, transparent, false))) {
    EncodeIndexed(pixels, out);
  } else {
    EncodeKeyed(pixels, transparent, out);
  }
}

bool PngEncoder::IndexColors(const PixelRows& pixels, Color transparent, bool keep_zero) {
  palette_.assign(keep_zero ? 1 : 0, transparent);
  has_transparent_ = false;
  keys_.assign(kTableSize, 0);
  indices_.resize(kTableSize);
  plane_.resize((1 + static_cast<std::size_t>(pixels.width)) *
                static_cast<std::size_t>(pixels.height));
  std::uint8_t* out = plane_.data();
  Color last = kUsed;  // no colour
  std::uint8_t last_index = 0;
  for (int y = 0; y < pixels.height; ++y) {
    const std::uint8_t* in = pixels.Row(y);
    *out++ = kFilterNone;
    for (int x = 0; x < pixels.width; ++x, in += kBmpBytesPerPixel) {
      const Color color = PixelAt(in);
      if (color != last) {
        last = color;
        if (color == transparent) {
          if (!keep_zero) return false;
          has_transparent_ = true;
          last_index = 0;
        } else {
          std::size_t at = Hash(color);
          while (keys_[at] != 0 && keys_[at] != (color | kUsed)) at = (at + 1) % kTableSize;
          if (keys_[at] == 0) {
            if (palette_.size() == 256) return false;
            keys_[at] = color | kUsed;
            indices_[at] = static_cast<std::uint8_t>(palette_.size());
            palette_.push_back(color);
          }
          last_index = indices_[at];
        }
      }
      *out++ = last_index;
    }
  }
  return true;
}

void PngEncoder::EncodeIndexed(const PixelRows& pixels, std::vector<std::uint8_t>& out) {
  std::vector<std::uint8_t> palette;
  for (const Color color : palette_) {
    palette.insert(palette.end(), {RedOf(color), GreenOf(color), BlueOf(color)});
  }
  deflater_->Compress(plane_, data_);
  PutPng(out, pixels.width, pixels.height, kIndexedColor,
         {{"PLTE", palette}, {has_transparent_ ? "tRNS" : nullptr, {0}}}, data_);
}

bool PngEncoder::PlaneOfRgb(const PixelRows& pixels, Color transparent) {
  plane_.resize((1 + 3 * static_cast<std::size_t>(pixels.width)) *
                static_cast<std::size_t>(pixels.height));
  std::uint8_t* rgb = plane_.data();
  bool has_transparent = false;
  for (int y = 0; y < pixels.height; ++y) {
    const std::uint8_t* in = pixels.Row(y);
    *rgb++ = kFilterNone;
    for (int x = 0; x < pixels.width; ++x, in += kBmpBytesPerPixel, rgb += 3) {
      const Color color = PixelAt(in);
      rgb[0] = RedOf(color);
      rgb[1] = GreenOf(color);
      rgb[2] = BlueOf(color);
      has_transparent |= color == transparent;
    }
  }
  return has_transparent;
}

void PngEncoder::EncodeKeyed(const PixelRows& pixels, Color transparent,
                             std::vector<std::uint8_t>& out) {
  // Red, green and blue, and a transparency chunk naming the one colour that is transparent:
  // what RGBA with alpha 0 or 255 would say, in three bytes a pixel instead of four.
  const bool has_transparent = PlaneOfRgb(pixels, transparent);
  const std::vector<std::uint8_t> key = {0, RedOf(transparent), 0, GreenOf(transparent),
                                         0, BlueOf(transparent)};
  deflater_->Compress(plane_, data_);
  PutPng(out, pixels.width, pixels.height, kTrueColor, {{has_transparent ? "tRNS" : nullptr, key}},
         data_);
}

void PngEncoder::EncodeEntries(const IndexRows& entries, std::span<const Color> palette,
                               std::span<const std::uint8_t> alpha,
                               std::vector<std::uint8_t>& out) {
  const auto width = static_cast<std::size_t>(entries.width);
  plane_.resize((1 + width) * static_cast<std::size_t>(entries.height));
  std::uint8_t* row = plane_.data();
  for (int y = 0; y < entries.height; ++y, row += 1 + width) {
    row[0] = kFilterNone;
    std::memcpy(row + 1, entries.Row(y), width);
  }
  deflater_->Compress(plane_, data_);
  PutPng(out, entries.width, entries.height, kIndexedColor, PaletteChunks(palette, alpha), data_);
}

void PngEncoder::EncodeTrueColorData(const PixelRows& pixels, std::vector<std::uint8_t>& out) {
  PlaneOfRgb(pixels, 0);
  deflater_->Compress(plane_, out);
}

std::vector<std::uint8_t> AnimationStart(const AnimationShape& shape) {
  std::vector<std::uint8_t> out;
  PutSignatureAndHeader(out, shape.width, shape.height, kTrueColor);
  PutChunk(
      out, "tRNS",
      {0, RedOf(shape.transparent), 0, GreenOf(shape.transparent), 0, BlueOf(shape.transparent)});
  std::vector<std::uint8_t> control;
  AppendBigEndian32(control, shape.frames);
  AppendBigEndian32(control, 0);  // plays: for ever
  PutChunk(out, "acTL", control);
  return out;
}

void AnimationFrame(const AnimationShape& shape, std::uint32_t k,
                    const std::vector<std::uint8_t>& data, std::vector<std::uint8_t>& out) {
  // One sequence for frame controls and frame data: frame 0's control is 0, its data image
  // data without a number; frame k's control is 2k - 1 and its data 2k.
  std::vector<std::uint8_t> control;
  AppendBigEndian32(control, k == 0 ? 0 : 2 * k - 1);
  AppendBigEndian32(control, static_cast<std::uint32_t>(shape.width));
  AppendBigEndian32(control, static_cast<std::uint32_t>(shape.height));
  AppendBigEndian32(control, 0);  // x offset
  AppendBigEndian32(control, 0);  // y offset
  AppendBigEndian16(control, 1);  // delay: 1 / fps seconds
  AppendBigEndian16(control, static_cast<std::uint16_t>(shape.fps));
  control.push_back(0);  // dispose: none, as the next frame covers it whole
  control.push_back(0);  // blend: source, so that transparent pixels stay transparent
  out.clear();
  PutChunk(out, "fcTL", control);
  if (k == 0) {
    PutChunk(out, "IDAT", data);
    return;
  }
  std::vector<std::uint8_t> frame_data;
  frame_data.reserve(4 + data.size());
  AppendBigEndian32(frame_data, 2 * k);
  frame_data.insert(frame_data.end(), data.begin(), data.end());
  PutChunk(out, "fdAT", frame_data);
}

std::vector<std::uint8_t> AnimationEnd() {
  std::vector<std::uint8_t> out;
  PutChunk(out, "IEND", {});
  return out;
}

PngColors::PngColors(Color transparent)
    : transparent_(transparent), keys_(kTableSize, 0), indices_(kTableSize, 0) {}

void PngColors::See(const PixelRows& rows) {
  Color last = kUsed;  // no colour
  for (int y = 0; y < rows.height; ++y) {
    const std::uint8_t* in = rows.Row(y);
    for (int x = 0; x < rows.width; ++x, in += kBmpBytesPerPixel) {
      const Color color = PixelAt(in);
      if (color == last) continue;
      last = color;
      if (color == transparent_) {
        has_transparent_ = true;
        continue;
      }
      // Past 257 colours the picture is stored as red, green and blue: which ones no longer
      // matters.
      if (opaque_.size() > 256) continue;
      std::size_t at = Hash(color);
      while (keys_[at] != 0 && keys_[at] != (color | kUsed)) at = (at + 1) % kTableSize;
      if (keys_[at] == 0) {
        keys_[at] = color | kUsed;
        indices_[at] = static_cast<std::uint16_t>(opaque_.size());
        opaque_.push_back(color);
      }
    }
  }
}

// One deflate stream over the whole picture, set up as Deflater sets up its own.
class PngRowWriter::Stream {
 public:
  Stream() {
    if (deflateInit2(&stream_, kZlibLevel, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw std::bad_alloc();
    }
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  ~Stream() { deflateEnd(&stream_); }
  z_stream& Get() { return stream_; }

 private:
  z_stream stream_{};
};

namespace {

// The compressed bytes gathered before each write to the file.
constexpr std::size_t kOutBlock = 256 * 1024;

std::vector<std::uint8_t> Chunk(const char* type, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> out;
  PutChunk(out, type, data);
  return out;
}

}  // namespace

PngRowWriter::PngRowWriter(int width, int height, const PngColors& colors, PngSink& sink)
    : colors_(&colors), sink_(sink), width_(width), stream_(std::make_unique<Stream>()) {
  // The same three choices as PngEncoder::Encode(): index 0 kept for the transparent colour when
  // the others fit in 255; 256 colours without a transparent pixel; otherwise red, green, blue.
  const std::size_t opaque = colors.opaque_.size();
  indexed_ = opaque <= 255 || (opaque == 256 && !colors.has_transparent_);
  first_index_ = opaque <= 255 ? 1 : 0;
  const int channels = indexed_ ? 1 : 3;
  row_.resize(1 + static_cast<std::size_t>(width) * static_cast<std::size_t>(channels));
  const Color transparent = colors.transparent_;
  Chunks chunks;
  if (indexed_) {
    std::vector<std::uint8_t> palette;
    if (first_index_ == 1) {
      palette.insert(palette.end(),
                     {RedOf(transparent), GreenOf(transparent), BlueOf(transparent)});
    }
    for (const Color color : colors.opaque_) {
      palette.insert(palette.end(), {RedOf(color), GreenOf(color), BlueOf(color)});
    }
    chunks.push_back({"PLTE", palette});
    if (colors.has_transparent_) chunks.push_back({"tRNS", {0}});
  } else if (colors.has_transparent_) {
    chunks.push_back(
        {"tRNS", {0, RedOf(transparent), 0, GreenOf(transparent), 0, BlueOf(transparent)}});
  }
  Begin(height, indexed_ ? kIndexedColor : kTrueColor, chunks);
}

PngRowWriter::PngRowWriter(int width, int height, std::span<const Color> palette,
                           std::span<const std::uint8_t> alpha, PngSink& sink)
    : sink_(sink), width_(width), indexed_(true), stream_(std::make_unique<Stream>()) {
  row_.resize(1 + static_cast<std::size_t>(width));
  Begin(height, kIndexedColor, PaletteChunks(palette, alpha));
}

void PngRowWriter::Begin(int height, std::uint8_t color_type, const Chunks& chunks) {
  out_.resize(kOutBlock);
  std::vector<std::uint8_t> head;
  PutSignatureAndHeader(head, width_, height, color_type);
  for (const auto& [type, data] : chunks) PutChunk(head, type, data);
  sink_.Append(head);
  data_at_ = static_cast<std::int64_t>(head.size());
  // The chunk's length is not known until the last row is compressed: four bytes held for it.
  const std::uint8_t start[8] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
  sink_.Append(start);
  crc_ = static_cast<std::uint32_t>(crc32(0, start + 4, 4));
}

PngRowWriter::~PngRowWriter() = default;

void PngRowWriter::Write(const PixelRows& rows) {
  const auto& keys = colors_->keys_;
  const auto& indices = colors_->indices_;
  for (int y = 0; y < rows.height; ++y) {
    const std::uint8_t* in = rows.Row(y);
    std::uint8_t* out = row_.data();
    *out++ = kFilterNone;
    if (indexed_) {
      Color last = kUsed;  // no colour
      std::uint8_t last_index = 0;
      for (int x = 0; x < width_; ++x, in += kBmpBytesPerPixel) {
        const Color color = PixelAt(in);
        if (color != last) {
          last = color;
          if (color == colors_->transparent_) {
            last_index = 0;
          } else {
            std::size_t at = Hash(color);
            while (keys[at] != (color | kUsed)) at = (at + 1) % kTableSize;
            last_index = static_cast<std::uint8_t>(indices[at] + first_index_);
          }
        }
        *out++ = last_index;
      }
    } else {
      for (int x = 0; x < width_; ++x, in += kBmpBytesPerPixel, out += 3) {
        const Color color = PixelAt(in);
        out[0] = RedOf(color);
        out[1] = GreenOf(color);
        out[2] = BlueOf(color);
      }
    }
    DeflateRow();
  }
}

void PngRowWriter::WriteEntries(const IndexRows& rows) {
  for (int y = 0; y < rows.height; ++y) {
    row_[0] = kFilterNone;
    std::memcpy(row_.data() + 1, rows.Row(y), static_cast<std::size_t>(width_));
    DeflateRow();
  }
}

void PngRowWriter::DeflateRow() {
  z_stream& stream = stream_->Get();
  stream.next_in = row_.data();
  stream.avail_in = static_cast<uInt>(row_.size());
  Deflate(Z_NO_FLUSH);
}

void PngRowWriter::Finish() {
  Deflate(Z_FINISH);
  std::vector<std::uint8_t> crc;
  AppendBigEndian32(crc, crc_);
  sink_.Append(crc);
  sink_.Append(Chunk("IEND", {}));
  std::vector<std::uint8_t> length;
  AppendBigEndian32(length, data_size_);
  sink_.Overwrite(data_at_, length);
}

// Compresses what the stream holds, and with Z_FINISH ends it, passing every full block on.
void PngRowWriter::Deflate(int flush) {
  z_stream& stream = stream_->Get();
  for (;;) {
    stream.next_out = out_.data();
    stream.avail_out = static_cast<uInt>(out_.size());
    const int status = deflate(&stream, flush);
    if (status == Z_STREAM_ERROR) throw std::bad_alloc();
    const std::size_t got = out_.size() - stream.avail_out;
    if (got > 0) {
      sink_.Append({out_.data(), got});
      crc_ = static_cast<std::uint32_t>(crc32(crc_, out_.data(), static_cast<uInt>(got)));
      data_size_ += static_cast<std::uint32_t>(got);
    }
    if (flush == Z_FINISH ? status == Z_STREAM_END : stream.avail_out != 0) return;
  }
}

}  // namespace sprite2bmp
