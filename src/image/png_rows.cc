// The row reader declines rather than words a fault: whatever it does not take, the whole-picture
// reader (frame_reader.cc) reads again and names, so both give one message for one file.
#include "image/png_rows.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string>

#include "image/alpha_rule.h"
#include "io/byte_order.h"

namespace sprite2bmp {
namespace {

[[noreturn]] void Decline(const char* why) { throw PngRowsDeclined(why); }

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::size_t kPiece = 64 * 1024;

bool IsType(const std::uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// The file read chunk by chunk, each chunk's CRC checked as its last byte passes.
class Chunks {
 public:
  explicit Chunks(const ReadBytes& read) : read_(read) {}

  void ReadExactly(std::uint8_t* out, std::size_t count) {
    if (read_(out, count) != count) Decline("the file ends early");
  }

  /// The next chunk's header; its data follows through Data(), Keep() or Skip().
  void Next() {
    if (left_ > 0 || open_) Decline("a chunk left unread");
    std::uint8_t head[8];
    ReadExactly(head, sizeof head);
    left_ = ReadBigEndian32(head);
    if (left_ > 0x7FFFFFFF) Decline("a chunk longer than PNG allows");
    std::memcpy(type_, head + 4, 4);
    crc_ = crc32(crc32(0, Z_NULL, 0), type_, 4);
    open_ = true;
    if (left_ == 0) Close();
  }
  const std::uint8_t* Type() const { return type_; }
  std::uint32_t Left() const { return left_; }

  /// Up to `count` of the chunk's bytes that are left; checks the CRC after the last.
  std::size_t Data(std::uint8_t* out, std::size_t count) {
    const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(count, left_));
    ReadExactly(out, take);
    crc_ = crc32(crc_, out, static_cast<uInt>(take));
    left_ -= static_cast<std::uint32_t>(take);
    if (left_ == 0) Close();
    return take;
  }

  /// The rest of the chunk, into `kept` as far as it reaches, the rest checked and dropped.
  void Keep(std::vector<std::uint8_t>& kept, std::size_t most) {
    kept.clear();
    std::array<std::uint8_t, kPiece> piece;
    while (open_) {
      const std::size_t got = Data(piece.data(), piece.size());
      kept.insert(kept.end(), piece.begin(),
                  piece.begin() + static_cast<std::ptrdiff_t>(
                                      std::min(got, most - std::min(most, kept.size()))));
    }
  }

  /// The rest of the chunk, checked and dropped.
  void Skip() {
    std::vector<std::uint8_t> none;
    Keep(none, 0);
  }

 private:
  void Close() {
    std::uint8_t stored[4];
    ReadExactly(stored, sizeof stored);
    if (ReadBigEndian32(stored) != crc_) Decline("a chunk fails its checksum");
    open_ = false;
  }

  const ReadBytes& read_;
  std::uint8_t type_[4] = {};
  std::uint32_t left_ = 0;
  uLong crc_ = 0;
  bool open_ = false;
};

// The fields of the IHDR chunk that the rows need.
struct Layout {
  int width = 0;
  int height = 0;
  int depth = 0;
  int color_type = 0;
  int channels = 0;  // samples per pixel in the file: 1 for a palette image
  std::size_t row_bytes = 0;
  std::size_t step = 0;  // the bytes back to the same sample of the pixel before, at least 1
};

Layout ReadLayout(const std::uint8_t* ihdr, std::uint64_t max_pixels) {
  Layout layout;
  const std::uint32_t width = ReadBigEndian32(ihdr);
  const std::uint32_t height = ReadBigEndian32(ihdr + 4);
  layout.depth = ihdr[8];
  layout.color_type = ihdr[9];
  const int depth = layout.depth;
  const bool low = depth == 1 || depth == 2 || depth == 4 || depth == 8;
  switch (layout.color_type) {
    case 0:
      layout.channels = low || depth == 16 ? 1 : 0;
      break;
    case 3:
      layout.channels = low ? 1 : 0;
      break;
    case 2:
    case 4:
    case 6:
      layout.channels = depth == 8 || depth == 16 ? (layout.color_type == 2   ? 3
                                                     : layout.color_type == 4 ? 2
                                                                              : 4)
                                                  : 0;
      break;
  }
  if (layout.channels == 0 || ihdr[10] != 0 || ihdr[11] != 0) Decline("an unknown header");
  if (ihdr[12] != 0) Decline("an interlaced picture");
  if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF ||
      std::uint64_t{width} * height > max_pixels) {
    Decline("a size out of bounds");
  }
  // The whole-picture reader's own bound on what it decodes.
  if ((std::uint32_t{1} << 30) / width / static_cast<unsigned>(layout.channels) < height) {
    Decline("too large a picture");
  }
  layout.width = static_cast<int>(width);
  layout.height = static_cast<int>(height);
  const std::size_t bits = static_cast<std::size_t>(layout.channels) * static_cast<unsigned>(depth);
  layout.row_bytes = (width * bits + 7) / 8;
  layout.step = std::max<std::size_t>(1, bits / 8);
  return layout;
}

// The image data of the IDAT chunks, inflated as it is asked for.
class ImageData {
 public:
  explicit ImageData(Chunks& chunks) : chunks_(chunks) {
    if (inflateInit(&stream_) != Z_OK) throw std::bad_alloc();
  }
  ~ImageData() { inflateEnd(&stream_); }
  ImageData(const ImageData&) = delete;
  ImageData& operator=(const ImageData&) = delete;

  /// Exactly `count` bytes of the inflated data.
  void Fill(std::uint8_t* out, std::size_t count) {
    stream_.next_out = out;
    stream_.avail_out = static_cast<uInt>(count);
    while (stream_.avail_out > 0) {
      if (ended_) Decline("image data shorter than its size needs");
      Inflate();
    }
  }

  /// Reads on to the IEND chunk: the stream must end with no more data and nothing after it.
  void Finish() {
    std::uint8_t extra;
    while (!ended_) {
      stream_.next_out = &extra;
      stream_.avail_out = 1;
      Inflate();
      if (stream_.avail_out == 0) Decline("image data longer than its size needs");
    }
    if (stream_.avail_in > 0) Decline("bytes after the image data");
    while (!at_end_) {
      if (chunks_.Left() > 0) Decline("bytes after the image data");
      NextChunk();
    }
  }

 private:
  void Inflate() {
    if (stream_.avail_in == 0) {
      while (chunks_.Left() == 0) {
        if (at_end_) Decline("image data cut short");
        NextChunk();
      }
      stream_.avail_in = static_cast<uInt>(chunks_.Data(input_.data(), input_.size()));
      stream_.next_in = input_.data();
    }
    const int status = inflate(&stream_, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      ended_ = true;
    } else if (status == Z_MEM_ERROR) {
      throw std::bad_alloc();
    } else if (status != Z_OK && status != Z_BUF_ERROR) {
      Decline("damaged image data");
    }
  }

  // Past the IDAT chunk that is used up: the next IDAT, or other chunks up to IEND.
  void NextChunk() {
    chunks_.Next();
    const std::uint8_t* type = chunks_.Type();
    if (IsType(type, "IDAT")) return;
    if (IsType(type, "IEND")) {
      chunks_.Skip();
      at_end_ = true;
      return;
    }
    // After the image data, a palette or transparency could still change the pixels already
    // given; critical chunks unknown here are the whole reader's to refuse.
    if (IsType(type, "PLTE") || IsType(type, "tRNS") || (type[0] & 0x20) == 0) {
      Decline("a chunk after the image data that changes it");
    }
    chunks_.Skip();
  }

  Chunks& chunks_;
  z_stream stream_{};
  std::array<std::uint8_t, kPiece> input_;
  bool ended_ = false;
  bool at_end_ = false;
};

// Undoes the row's filter, given the row above (zeros above the first): each byte adds what
// `predict` makes of the bytes to its left (a), above (b) and above left (c).
template <typename Predict>
void AddPrediction(std::span<std::uint8_t> row, std::span<const std::uint8_t> above,
                   std::size_t step, Predict predict) {
  for (std::size_t i = 0; i < row.size(); ++i) {
    const int a = i >= step ? row[i - step] : 0;
    const int c = i >= step ? above[i - step] : 0;
    row[i] = static_cast<std::uint8_t>(row[i] + predict(a, above[i], c));
  }
}

void Unfilter(int filter, std::span<std::uint8_t> row, std::span<const std::uint8_t> above,
              std::size_t step) {
  switch (filter) {
    case 0:
      return;
    case 1:
      return AddPrediction(row, above, step, [](int a, int, int) { return a; });
    case 2:
      return AddPrediction(row, above, step, [](int, int b, int) { return b; });
    case 3:
      return AddPrediction(row, above, step, [](int a, int b, int) { return (a + b) / 2; });
    case 4:
      return AddPrediction(row, above, step, [](int a, int b, int c) {
        const int p = a + b - c;
        const int pa = std::abs(p - a);
        const int pb = std::abs(p - b);
        const int pc = std::abs(p - c);
        return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      });
    default:
      Decline("an unknown filter");
  }
}

// Sample `k` of an unfiltered row, of `depth` bits.
unsigned Sample(const std::uint8_t* row, std::size_t k, int depth) {
  switch (depth) {
    case 8:
      return row[k];
    case 16:
      return ReadBigEndian16(row + 2 * k);
    default: {
      const std::size_t bit = k * static_cast<unsigned>(depth);
      const unsigned shift = 8 - static_cast<unsigned>(depth) - bit % 8;
      return (row[bit / 8] >> shift) & ((1u << depth) - 1);
    }
  }
}

// A grey or colour sample as the whole reader keeps it: high byte of 16 bits, low depths
// stretched to 0-255.
std::uint8_t Narrow(unsigned sample, int depth) {
  static constexpr int kStretch[] = {0, 255, 85, 0, 17, 0, 0, 0, 1};
  return static_cast<std::uint8_t>(depth == 16 ? sample >> 8 : sample * kStretch[depth]);
}

}  // namespace

HalfTransparentPixels ReadPngRows(const ReadBytes& read, int alpha_threshold,
                                  std::uint64_t max_pixels, PictureRows& rows) {
  Chunks chunks(read);
  std::uint8_t signature[8];
  chunks.ReadExactly(signature, sizeof signature);
  if (std::memcmp(signature, kSignature, sizeof kSignature) != 0) Decline("no PNG signature");
  chunks.Next();
  if (!IsType(chunks.Type(), "IHDR") || chunks.Left() != 13) Decline("no IHDR chunk first");
  std::vector<std::uint8_t> ihdr;
  chunks.Keep(ihdr, 13);
  const Layout layout = ReadLayout(ihdr.data(), max_pixels);
  const bool indexed = layout.color_type == 3;

  std::vector<std::uint8_t> palette_bytes;
  std::vector<std::uint8_t> transparency;
  bool has_transparency = false;
  for (chunks.Next(); !IsType(chunks.Type(), "IDAT"); chunks.Next()) {
    const std::uint8_t* type = chunks.Type();
    const std::uint32_t length = chunks.Left();
    if (IsType(type, "PLTE")) {
      if (!indexed && (length > 768 || length % 3 != 0)) Decline("a palette of odd length");
      chunks.Keep(palette_bytes, 768);
    } else if (IsType(type, "tRNS")) {
      if (!indexed &&
          (layout.channels % 2 == 0 || length != static_cast<std::uint32_t>(2 * layout.channels))) {
        Decline("transparency that does not fit the colour type");
      }
      chunks.Keep(transparency, 256);
      has_transparency = true;
    } else if ((type[0] & 0x20) != 0) {
      chunks.Skip();
    } else {
      Decline("a critical chunk before the image data");
    }
  }
  std::vector<Color> palette;
  if (indexed) {
    for (std::size_t k = 0; k + 3 <= palette_bytes.size(); k += 3) {
      palette.push_back(MakeColor(palette_bytes[k], palette_bytes[k + 1], palette_bytes[k + 2]));
    }
  }
  // The colour that a tRNS chunk makes uncovered in a grey or colour picture, compared as the
  // whole reader compares it: all 16 bits at that depth, else the low byte stretched as grey
  // is, wrapping.
  unsigned key[3] = {};
  if (has_transparency && !indexed) {
    for (int k = 0; k < layout.channels; ++k) {
      const unsigned value = ReadBigEndian16(transparency.data() + 2 * k);
      key[k] = layout.depth == 16 ? value : Narrow(value & 255, layout.depth);
    }
  }

  rows.Start(layout.width, layout.height, palette);
  ImageData data(chunks);
  AlphaRule alpha(alpha_threshold);
  std::vector<std::uint8_t> line(layout.row_bytes + 1);
  std::vector<std::uint8_t> above(layout.row_bytes);
  const auto width = static_cast<std::size_t>(layout.width);
  std::vector<Color> pixels(width);
  std::vector<std::uint8_t> entries(indexed ? width : 0);
  for (int y = 0; y < layout.height; ++y) {
    data.Fill(line.data(), line.size());
    const std::span<std::uint8_t> row(line.data() + 1, layout.row_bytes);
    Unfilter(line[0], row, above, layout.step);
    const std::size_t first = static_cast<std::size_t>(y) * width;
    for (std::size_t x = 0; x < width; ++x) {
      const auto channels = static_cast<std::size_t>(layout.channels);
      const auto sample = [&](std::size_t c) {
        return Sample(row.data(), x * channels + c, layout.depth);
      };
      Color color = 0;
      std::uint8_t opacity = 255;
      switch (layout.color_type) {
        case 3: {
          const unsigned index = sample(0);
          if (index >= palette.size()) Decline("an index past the palette");
          entries[x] = static_cast<std::uint8_t>(index);
          color = palette[index];
          if (index < transparency.size()) opacity = transparency[index];
          break;
        }
        case 0: {
          const unsigned grey = sample(0);
          const std::uint8_t value = Narrow(grey, layout.depth);
          color = MakeColor(value, value, value);
          if (has_transparency && (layout.depth == 16 ? grey : value) == key[0]) opacity = 0;
          break;
        }
        case 2: {
          const unsigned r = sample(0), g = sample(1), b = sample(2);
          color =
              MakeColor(Narrow(r, layout.depth), Narrow(g, layout.depth), Narrow(b, layout.depth));
          if (has_transparency &&
              (layout.depth == 16 ? r == key[0] && g == key[1] && b == key[2]
                                  : RedOf(color) == key[0] && GreenOf(color) == key[1] &&
                                        BlueOf(color) == key[2])) {
            opacity = 0;
          }
          break;
        }
        case 4: {
          const std::uint8_t value = Narrow(sample(0), layout.depth);
          color = MakeColor(value, value, value);
          opacity = Narrow(sample(1), layout.depth);
          break;
        }
        default:
          color = MakeColor(Narrow(sample(0), layout.depth), Narrow(sample(1), layout.depth),
                            Narrow(sample(2), layout.depth));
          opacity = Narrow(sample(3), layout.depth);
          break;
      }
      pixels[x] = alpha.Covers(opacity, first + x) ? color : kBackground;
    }
    rows.Row(y, pixels, entries);
    std::copy(row.begin(), row.end(), above.begin());
  }
  data.Finish();
  return alpha.Seen(layout.width);
}

}  // namespace sprite2bmp
