// PNG files through stb_image_write (Debian: libstb-dev); the forms it cannot write are put
// together here from its zlib stream.
#include "support/picture_files.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#include <zlib.h>

namespace sprite2bmp::test_support {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Lowest byte first, as BMP fields are stored: 0x1234 in 2 bytes gives 34 12. Bits above the
// requested bytes are dropped, which is how negative or wide values are narrowed.
void PutLittle(Bytes& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// PNG stores its integers highest byte first.
void PutBig32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The CRC that PNG chunks carry, computed a bit at a time with the low bit first; it starts from
// all ones and is inverted at the end.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFF'FFFF;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
    // applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (0xEDB8'8320 & (0 - (crc & 1)));
  }
  return ~crc;
}

// Appends length, type, data and CRC. The length counts the data alone while the CRC covers type
// and data, which is why `start` is taken after the length. An empty IEND thus takes 12 bytes with
// length 0.
void PutChunk(Bytes& out, const char* type, const Bytes& data) {
  PutBig32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBig32(out, Crc32(out.data() + start, out.size() - start));
}

// zlib's stream of `size` zero bytes, made a piece at a time.
Bytes DeflatedZeros(std::size_t size) {
  // Zeroed allocator fields make zlib use its own defaults; deflateInit() reads them, so they must
  // be set first.
  z_stream stream{};
  deflateInit(&stream, Z_BEST_COMPRESSION);
  // One block of zeros is fed again and again, so the input needs 1 MiB however large `size` is.
  const Bytes zeros(std::size_t{1} << 20, 0);
  Bytes out;
  std::uint8_t piece[1 << 16];
  // The test for the end stands at the bottom so that size 0 still gets one round with Z_FINISH,
  // without which the stream would have no proper end. A size of 2.5 MiB takes rounds of 1, 1 and
  // 0.5 MiB, the last one finishing.
  for (std::size_t left = size;;) {
    const std::size_t take = std::min(left, zeros.size());
    left -= take;
    stream.next_in = const_cast<Bytef*>(zeros.data());
    stream.avail_in = static_cast<uInt>(take);
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    // A completely filled output piece may mean that zlib holds more, so it is called again with
    // the same input state until it leaves some room.
    do {
      stream.next_out = piece;
      stream.avail_out = sizeof piece;
      deflate(&stream, flush);
      out.insert(out.end(), piece, piece + (sizeof piece - stream.avail_out));
    } while (stream.avail_out == 0);
    if (left == 0) break;
  }
  deflateEnd(&stream);
  return out;
}

// A PNG of the given IHDR depth and colour type whose rows are `rows` (filter bytes included).
Bytes AssemblePng(const Picture& picture, int depth, int color_type, const Bytes& rows,
                  const Bytes& palette, const Bytes& transparency) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes header;
  PutBig32(header, static_cast<std::uint32_t>(picture.width));
  PutBig32(header, static_cast<std::uint32_t>(picture.height));
  // After depth and colour type come compression, filter and interlace methods, all 0.
  // EncodeIndexedPng() sets the last one afterwards.
  header.insert(header.end(),
                {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(color_type), 0, 0, 0});
  PutChunk(png, "IHDR", header);
  // PNG requires the palette before its transparency and both before the image data.
  if (!palette.empty()) PutChunk(png, "PLTE", palette);
  if (!transparency.empty()) PutChunk(png, "tRNS", transparency);
  int compressed_size = 0;
  // The returned buffer belongs to the caller, so it is copied into the chunk and then freed with
  // the library's own macro.
  unsigned char* compressed = stbi_zlib_compress(
      const_cast<unsigned char*>(rows.data()), static_cast<int>(rows.size()), &compressed_size, 8);
  PutChunk(png, "IDAT", Bytes(compressed, compressed + compressed_size));
  STBIW_FREE(compressed);
  PutChunk(png, "IEND", {});
  return png;
}

// Builds the palette while it writes the rows: each new pair of colour and alpha gets the next
// index. Without alphas, a row of background, red, background becomes 0, 1, 0. Indices are stored
// as bytes, so a picture may need at most 256 entries, the transparent first one included.
Bytes PalettePng(const Picture& picture, bool cut, std::span<const std::uint8_t> alphas) {
  // Index 0 fully transparent; each entry a colour and its alpha.
  std::vector<std::pair<Color, std::uint8_t>> entries = {{kBackground, 0}};
  Bytes rows;
  for (int y = 0; y < picture.height; ++y) {
    // Each row begins with its filter byte; 0 means the bytes are stored unfiltered.
    rows.push_back(0);
    for (int x = 0; x < picture.width; ++x) {
      const Color color = picture.At(x, y);
      const std::size_t i = static_cast<std::size_t>(y * picture.width + x);
      const std::pair<Color, std::uint8_t> entry = {
          color, alphas.empty() ? (color == kBackground ? 0 : 255) : alphas[i]};
      auto it = std::find(entries.begin(), entries.end(), entry);
      if (it == entries.end()) it = entries.insert(entries.end(), entry);
      rows.push_back(static_cast<std::uint8_t>(it - entries.begin()));
    }
  }
  Bytes palette;
  Bytes transparency;
  // Cutting leaves out the entry added last while the rows still use its index, so those pixels
  // point past the end of the palette.
  for (std::size_t i = 0; i < entries.size() - (cut ? 1 : 0); ++i) {
    // Entry 0 is written as colour 0 whatever kBackground is, so the background reaches a reader
    // through the alpha and not through the colour.
    const Color color = i == 0 ? 0 : entries[i].first;
    palette.insert(palette.end(), {RedOf(color), GreenOf(color), BlueOf(color)});
    transparency.push_back(entries[i].second);
  }
  // Palette entries beyond the end of tRNS are opaque, so one byte for index 0 is enough.
  if (alphas.empty()) transparency = {0};
  return AssemblePng(picture, 8, 3, rows, palette, transparency);
}

Bytes Rgb16Png(const Picture& picture) {
  Bytes rows;
  for (int y = 0; y < picture.height; ++y) {
    rows.push_back(0);
    for (int x = 0; x < picture.width; ++x) {
      const Color color = picture.At(x, y);
      for (const std::uint8_t high : {RedOf(color), GreenOf(color), BlueOf(color)}) {
        // Samples are stored high byte first. The low byte varies with the position (0x59 at x =
        // 1, y = 2), so a reader that takes the wrong half gets visibly different colours.
        rows.insert(rows.end(), {high, static_cast<std::uint8_t>(0x5A ^ x ^ y)});
      }
    }
  }
  return AssemblePng(picture, 16, 2, rows, {}, {});
}

// Pixels of `depth` bits packed into bytes, the leftmost in the highest bits.
void PackRow(Bytes& out, std::span<const std::uint8_t> entries, int depth) {
  // Each call starts on a new byte, so rows never share one. Three entries of 2 bits need (6 + 7)
  // / 8 = 1 byte.
  const std::size_t start = out.size();
  out.resize(start + (entries.size() * static_cast<std::size_t>(depth) + 7) / 8, 0);
  for (std::size_t x = 0; x < entries.size(); ++x) {
    const std::size_t bit = x * static_cast<std::size_t>(depth);
    // At depth 2 the second entry has bit = 2 and is shifted left by 8 - 2 - 2 = 4. An entry must
    // fit in `depth` bits, or it would spill into its left neighbour, and the depth must divide 8
    // so that no entry straddles two bytes.
    out[start + bit / 8] |= static_cast<std::uint8_t>(entries[x] << (8 - depth - bit % 8));
  }
}

}  // namespace

// Writes the picture as one or more passes, each a smaller picture with its own filter bytes, one
// after another in a single stream. A plain file is the case of one pass that starts at 0, 0 and
// steps by 1.
Bytes EncodeIndexedPng(const IndexedPicture& picture, int depth, bool interlaced,
                       std::span<const std::uint8_t> alphas) {
  struct Pass {
    int x, y, dx, dy;
  };
  // The seven passes of PNG's Adam7 interlacing, as first column, first row, column step and row
  // step.
  const std::vector<Pass> passes =
      interlaced ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                 : std::vector<Pass>{{0, 0, 1, 1}};
  Bytes rows;
  for (const Pass& pass : passes) {
    for (int y = pass.y; y < picture.height; y += pass.dy) {
      std::vector<std::uint8_t> row;
      for (int x = pass.x; x < picture.width; x += pass.dx) {
        row.push_back(picture.entries[static_cast<std::size_t>(y * picture.width + x)]);
      }
      // A pass without columns contributes nothing, not even filter bytes: in a picture 1 pixel
      // wide the second pass, which starts at column 4, is left out.
      if (row.empty()) break;
      rows.push_back(0);
      PackRow(rows, row, depth);
    }
  }
  Bytes palette;
  for (const Color color : picture.palette) {
    palette.insert(palette.end(), {RedOf(color), GreenOf(color), BlueOf(color)});
  }
  // AssemblePng() takes only width and height from its picture, so the pixels can stay empty.
  Picture size{picture.width, picture.height, {}};
  Bytes png = AssemblePng(size, depth, 3, rows, palette, Bytes(alphas.begin(), alphas.end()));
  // The offset is made of the 8-byte signature, 8 bytes of chunk length and type, and the 12
  // header bytes before the interlace byte.
  if (interlaced) png[8 + 8 + 12] = 1;  // IHDR's interlace byte
  // The IHDR chunk's CRC again, with its interlace byte.
  const std::uint32_t crc = Crc32(png.data() + 12, 17);
  // The CRC follows the 13 header bytes, at 8 + 8 + 13 = 29, and covers 17 bytes from the chunk
  // type at 12. In a plain file this writes the same value again.
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  return png;
}

namespace {

// The file header and the 40-byte information header of a BMP whose pixels start at `offset`.
Bytes BmpHeaders(int width, int height, bool top_down, int bits, std::uint32_t compression,
                 std::uint32_t offset, std::size_t pixel_bytes, std::uint32_t colors) {
  Bytes bmp = {'B', 'M'};
  PutLittle(bmp, static_cast<std::uint32_t>(offset + pixel_bytes), 4);
  PutLittle(bmp, 0, 4);
  PutLittle(bmp, offset, 4);
  PutLittle(bmp, 40, 4);
  PutLittle(bmp, static_cast<std::uint32_t>(width), 4);
  // A negative height marks rows stored from the top; -3 is written as 0xFFFFFFFD.
  PutLittle(bmp, static_cast<std::uint32_t>(top_down ? -height : height), 4);
  PutLittle(bmp, 1, 2);
  PutLittle(bmp, static_cast<std::uint32_t>(bits), 2);
  PutLittle(bmp, compression, 4);
  PutLittle(bmp, static_cast<std::uint32_t>(pixel_bytes), 4);
  PutLittle(bmp, 2835, 4);
  PutLittle(bmp, 2835, 4);
  PutLittle(bmp, colors, 4);
  PutLittle(bmp, 0, 4);
  return bmp;
}

}  // namespace

Bytes EncodeIndexedBmp(const IndexedPicture& picture, int bits, bool top_down) {
  // Rows fill whole 32-bit units: 5 pixels of 4 bits are 20 bits, which gives 4 bytes.
  const std::size_t stride = (static_cast<std::size_t>(picture.width * bits) + 31) / 32 * 4;
  const std::size_t pixel_bytes = stride * static_cast<std::size_t>(picture.height);
  // Palette entries take four bytes each, so 16 colours put the pixels at 54 + 64 = 118.
  const auto offset = static_cast<std::uint32_t>(54 + 4 * picture.palette.size());
  Bytes bmp = BmpHeaders(picture.width, picture.height, top_down, bits, 0, offset, pixel_bytes,
                         static_cast<std::uint32_t>(picture.palette.size()));
  for (const Color color : picture.palette) {
    bmp.insert(bmp.end(), {BlueOf(color), GreenOf(color), RedOf(color), 0});
  }
  for (int row = 0; row < picture.height; ++row) {
    const int y = top_down ? row : picture.height - 1 - row;
    const std::size_t start = bmp.size();
    const auto first = picture.entries.begin() + y * picture.width;
    PackRow(bmp, std::vector<std::uint8_t>(first, first + picture.width), bits);
    // Pads the row with zeros up to the stride, which is never less than the bytes PackRow()
    // added.
    bmp.resize(start + stride, 0);
  }
  return bmp;
}

// Palette and 16-bit forms are assembled by hand; the others go through stb_image_write with 1 to
// 4 channels. The grey forms store the red component alone, so they carry a picture faithfully
// only where its colours are grey.
Bytes EncodePng(const Picture& picture, PngForm form, std::span<const std::uint8_t> alphas) {
  if (form == PngForm::kPalette || form == PngForm::kPaletteCut) {
    return PalettePng(picture, form == PngForm::kPaletteCut, alphas);
  }
  if (form == PngForm::kRgb16) return Rgb16Png(picture);
  const int channels = form == PngForm::kGray        ? 1
                       : form == PngForm::kGrayAlpha ? 2
                       : form == PngForm::kRgb       ? 3
                                                     : 4;
  const bool alpha = channels == 2 || channels == 4;
  Bytes pixels;
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    const Color color = picture.pixels[i];
    // Without given alphas the background becomes colour 0 with alpha 0 and everything else is
    // opaque. With given alphas the colours are kept as they are, even under alpha 0.
    const bool clear = alpha && alphas.empty() && color == kBackground;
    const Color shown = clear ? 0 : color;
    pixels.push_back(RedOf(shown));
    if (channels >= 3) pixels.insert(pixels.end(), {GreenOf(shown), BlueOf(shown)});
    if (alpha) pixels.push_back(!alphas.empty() ? alphas[i] : clear ? 0 : 255);
  }
  int size = 0;
  // The second argument is the distance between rows in bytes, not pixels. The returned buffer is
  // the caller's to free once copied.
  unsigned char* png = stbi_write_png_to_mem(pixels.data(), picture.width * channels, picture.width,
                                             picture.height, channels, &size);
  Bytes file(png, png + size);
  STBIW_FREE(png);
  return file;
}

Bytes EncodeBmp(const Picture& picture, int bits, bool top_down, bool bit_fields,
                std::span<const std::uint8_t> alphas) {
  const std::size_t bytes_per_pixel = static_cast<std::size_t>(bits / 8);
  const std::size_t stride =
      (static_cast<std::size_t>(picture.width) * bytes_per_pixel + 3) / 4 * 4;
  const std::size_t pixel_bytes = stride * static_cast<std::size_t>(picture.height);
  // Three 4-byte masks stand between the header and the pixels: 54 + 12 = 66.
  const std::uint32_t offset = bit_fields ? 66 : 54;
  Bytes bmp = BmpHeaders(picture.width, picture.height, top_down, bits, bit_fields ? 3 : 0, offset,
                         pixel_bytes, 0);
  if (bit_fields) {
    PutLittle(bmp, 0x0000'00FF, 4);  // red
    PutLittle(bmp, 0x0000'FF00, 4);  // green
    PutLittle(bmp, 0x00FF'0000, 4);  // blue
  }
  for (int row = 0; row < picture.height; ++row) {
    const int y = top_down ? row : picture.height - 1 - row;
    const std::size_t start = bmp.size();
    for (int x = 0; x < picture.width; ++x) {
      const Color color = picture.At(x, y);
      // The masks put red in the lowest byte, the reverse of the usual blue, green, red order, so
      // only a reader that applies the masks gets the colours right.
      if (bit_fields) {
        bmp.insert(bmp.end(), {RedOf(color), GreenOf(color), BlueOf(color)});
      } else {
        bmp.insert(bmp.end(), {BlueOf(color), GreenOf(color), RedOf(color)});
      }
      // Alphas follow the picture's rows from the top, so the index uses y and not the file's row.
      const std::size_t i = static_cast<std::size_t>(y * picture.width + x);
      if (bits == 32) {
        // With bit fields no mask covers the fourth byte, so it gets varying filler (39 at x = 1,
        // y = 2) that a reader has to ignore.
        bmp.push_back(bit_fields       ? static_cast<std::uint8_t>(x * 37 + y)
                      : alphas.empty() ? 0
                                       : alphas[i]);
      }
    }
    bmp.resize(start + stride, 0);
  }
  return bmp;
}

// Lays out file header, information header, masks, palette and pixels as the parts describe,
// without checking that they agree. The pixel offset is computed up front from the same sizes that
// the later steps write, so a change to one must be made in the other.
Bytes AssembleBmp(const BmpParts& parts) {
  const auto header_size = static_cast<std::size_t>(parts.header_size);
  // Headers of 52 bytes or more have room for three masks, and from 56 bytes for four; smaller
  // ones have the masks behind them. Three masks with a 40-byte header give an offset of 14 + 40 +
  // 12 = 66, while a 56-byte header takes them in and fills the fourth with 0.
  const std::size_t in_header = header_size >= 56 ? 4 : header_size >= 52 ? 3 : 0;
  const std::size_t after = parts.masks.size() > in_header ? parts.masks.size() - in_header : 0;
  // The 12-byte header goes with palette entries of three bytes; the others have a fourth,
  // reserved one.
  const std::size_t entry = header_size == 12 ? 3 : 4;
  const std::size_t offset = 14 + header_size + 4 * after + entry * parts.palette.size();
  Bytes bmp = {'B', 'M'};
  PutLittle(bmp, static_cast<std::uint32_t>(offset + parts.pixels.size()), 4);
  PutLittle(bmp, 0, 4);
  PutLittle(bmp, static_cast<std::uint32_t>(offset), 4);
  PutLittle(bmp, static_cast<std::uint32_t>(header_size), 4);
  if (header_size == 12) {
    // The 12-byte header holds width and height in 16 bits each, and has no compression or palette
    // size fields.
    PutLittle(bmp, static_cast<std::uint32_t>(parts.width), 2);
    PutLittle(bmp, static_cast<std::uint32_t>(parts.height), 2);
    PutLittle(bmp, 1, 2);
    PutLittle(bmp, static_cast<std::uint32_t>(parts.bits), 2);
  } else {
    PutLittle(bmp, static_cast<std::uint32_t>(parts.width), 4);
    PutLittle(bmp, static_cast<std::uint32_t>(parts.height), 4);
    PutLittle(bmp, 1, 2);
    PutLittle(bmp, static_cast<std::uint32_t>(parts.bits), 2);
    PutLittle(bmp, parts.compression, 4);
    PutLittle(bmp, static_cast<std::uint32_t>(parts.pixels.size()), 4);
    PutLittle(bmp, 2835, 4);
    PutLittle(bmp, 2835, 4);
    PutLittle(bmp, static_cast<std::uint32_t>(parts.palette.size()), 4);
    PutLittle(bmp, 0, 4);
    for (std::size_t i = 0; i < in_header; ++i) {
      PutLittle(bmp, i < parts.masks.size() ? parts.masks[i] : 0, 4);
    }
    if (header_size >= 108) {
      PutLittle(bmp, 0x7352'4742, 4);  // "sRGB"
      bmp.resize(14 + 108, 0);         // end points and gamma, unused with sRGB
    }
    bmp.resize(14 + header_size, 0);  // intent, profile and reserved fields: 0
  }
  for (std::size_t i = in_header; i < parts.masks.size(); ++i) PutLittle(bmp, parts.masks[i], 4);
  for (const Color color : parts.palette) {
    bmp.insert(bmp.end(), {BlueOf(color), GreenOf(color), RedOf(color)});
    if (entry == 4) bmp.push_back(0);
  }
  bmp.insert(bmp.end(), parts.pixels.begin(), parts.pixels.end());
  return bmp;
}

// Packs raw pixel values, given from the top row down, into padded BMP rows. The height follows
// from the number of values, so the width must not be 0 and should divide that number. Below 8
// bits the values are packed into shared bytes; from 8 bits on each takes bits / 8 bytes, lowest
// first.
Bytes BmpRows(int width, std::span<const std::uint32_t> values, int bits, bool top_down) {
  const auto columns = static_cast<std::size_t>(width);
  const std::size_t height = values.size() / columns;
  const std::size_t stride = (columns * static_cast<std::size_t>(bits) + 31) / 32 * 4;
  Bytes rows;
  for (std::size_t row = 0; row < height; ++row) {
    const auto line = values.subspan(columns * (top_down ? row : height - 1 - row), columns);
    const std::size_t start = rows.size();
    if (bits < 8) {
      std::vector<std::uint8_t> entries(line.begin(), line.end());
      PackRow(rows, entries, bits);
    } else {
      for (const std::uint32_t value : line) PutLittle(rows, value, bits / 8);
    }
    rows.resize(start + stride, 0);
  }
  return rows;
}

// Walks the picture in file order and picks at random among the codes that can express the next
// pixels, so that different seeds exercise different parts of a decoder while one seed repeats the
// same file. Pixels equal to `skipped` may be left unwritten, and the decoder must then supply
// that entry; a negative value means that every pixel is written. The position (row, x) is always
// the first pixel not yet dealt with.
Bytes EncodeRunLengthBmp(const IndexedPicture& picture, int bits, std::uint32_t seed, int skipped) {
  const int width = picture.width;
  const int height = picture.height;
  std::mt19937 random(seed);
  const auto coin = [&] { return random() % 2 == 0; };
  // Gives 0 to n - 1, so n must be positive; callers add 1 where 0 would not do.
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // Rows counted from the bottom, as the file holds them.
  const auto at = [&](int row, int x) {
    // In a picture of height 3, row 0 here is the picture's row 2.
    return picture.entries[static_cast<std::size_t>((height - 1 - row) * width + x)];
  };
  const auto skip = [&](int row, int x) { return skipped >= 0 && at(row, x) == skipped; };
  // Tells whether all pixels from here to the end of the file order may be left out. After the
  // first row, x starts again at 0. It is also true when nothing is left, so the end code can
  // directly follow the last pixel.
  const auto rest_skipped = [&](int row, int x) {
    for (; row < height; ++row, x = 0) {
      for (; x < width; ++x) {
        if (!skip(row, x)) return false;
      }
    }
    return true;
  };
  const auto byte = [](int value) { return static_cast<std::uint8_t>(value); };
  Bytes data;
  int row = 0;
  int x = 0;
  while (row < height) {
    if (rest_skipped(row, x) && coin()) {
      // The pair 0, 1 ends the whole bitmap, leaving the remaining pixels unwritten.
      data.insert(data.end(), {0, 1});
      break;
    }
    if (x == width) {
      if (row + 1 == height) {
        if (coin()) data.insert(data.end(), {0, 0});  // some writers end the last row too
        data.insert(data.end(), {0, 1});
        break;
      }
      // The pair 0, 0 ends a row and moves to the start of the one above.
      data.insert(data.end(), {0, 0});
      ++row;
      x = 0;
      continue;
    }
    if (skip(row, x) && coin()) {
      int end = x;
      while (end < width && skip(row, end)) ++end;
      // Everything up to the end of this row may be skipped and a row follows, so the position can
      // leave this row early.
      if (end == width && row + 1 < height) {
        // Up a row with a move where the next row's first pixels are skipped too.
        int lead = 0;
        while (lead < width && skip(row + 1, lead)) ++lead;
        // A move only goes right and up, never left, so the skippable start of the next row must
        // reach at least to x. With x = 4 and lead = 7, `to` falls between 4 and 7 and the move is
        // 0 to 3 columns; all pixels passed over are skippable.
        if (lead >= x && coin()) {
          const int to = x + below(std::min(lead - x, 255) + 1);
          data.insert(data.end(), {0, 2, byte(to - x), 1});
          ++row;
          x = to;
        } else {
          data.insert(data.end(), {0, 0});
          ++row;
          x = 0;
        }
        continue;
      }
      if (end == width) {
        data.insert(data.end(), {0, 1});
        break;
      }
      // At least 1, so that the loop always advances, and at most 255, which is what the byte
      // holds. The move may stop short of `end`; the rest is decided in the next rounds.
      const int step = 1 + below(std::min(end - x, 255));
      data.insert(data.end(), {0, 2, byte(step), 0});
      x += step;
      continue;
    }
    const int left = width - x;
    // A literal run needs 3 pixels or more, because after a 0 the counts 0, 1 and 2 are the end of
    // row, end of bitmap and move codes. With 5 pixels left, the count is 3 + (0 to 2).
    if (left >= 3 && coin()) {
      const int count = 3 + below(std::min(left, 255) - 2);
      data.insert(data.end(), {0, byte(count)});
      std::vector<std::uint8_t> entries;
      for (int k = 0; k < count; ++k) entries.push_back(at(row, x + k));
      if (bits == 8) {
        data.insert(data.end(), entries.begin(), entries.end());
      } else {
        PackRow(data, entries, 4);
      }
      // Literal runs are padded to an even length. Every other code adds 2 or 4 bytes, so an odd
      // total can only come from this run: 5 entries of 4 bits take 3 bytes and get one more.
      if (data.size() % 2 != 0) data.push_back(0);
      x += count;
      continue;
    }
    // A run: one entry, or at 4 bits two in turn.
    const std::uint8_t first = at(row, x);
    // At 8 bits, or with a single pixel left, both halves are the same entry and the loop below
    // looks for plain repetition.
    const std::uint8_t second = bits == 4 && left > 1 ? at(row, x + 1) : first;
    int longest = 1;
    // Entries 3, 7, 3, 7, 7 at 4 bits give 4: the fifth would have to be 3 again.
    while (longest < std::min(left, 255) &&
           at(row, x + longest) == (longest % 2 ? second : first)) {
      ++longest;
    }
    // Any length up to the longest is valid, so long runs also get split. It is never 0, which
    // would make the byte an escape.
    const int count = 1 + below(longest);
    // At 4 bits, a run of 1 leaves the low half unused: anything may stand there.
    const std::uint8_t value =
        bits == 8 ? first : byte(first << 4 | (count > 1 ? second : below(16)));
    data.insert(data.end(), {byte(count), value});
    x += count;
  }
  BmpParts parts;
  parts.width = width;
  parts.height = height;
  parts.bits = bits;
  // Compression 1 is run-length coding of 8-bit pixels, 2 that of 4-bit pixels. The height stays
  // positive, as compressed bitmaps are stored from the bottom up.
  parts.compression = bits == 8 ? 1 : 2;
  parts.palette = picture.palette;
  parts.pixels = std::move(data);
  return AssembleBmp(parts);
}

}  // namespace sprite2bmp::test_support

namespace sprite2bmp::test_support {

// Makes a small, well-formed file whose image data inflates to `inflated` zero bytes, whatever the
// header's size calls for. An 8-bit RGB picture of 1 by 1 needs just 4 bytes, a filter byte and
// three samples, so a reader must bound its output by the header and not by the stream.
std::vector<std::uint8_t> InflationBombPng(int width, int height, std::size_t inflated) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes header;
  PutBig32(header, static_cast<std::uint32_t>(width));
  PutBig32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", DeflatedZeros(inflated));
  PutChunk(png, "IEND", {});
  return png;
}

}  // namespace sprite2bmp::test_support
