// The program's only user of stb_image: it decodes PNG files and BMP files with bit fields; this
// file decides what is accepted and reads plain BMP rows itself, which is several times faster.
#include "image/frame_reader.h"

#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
// Some damaged files leave part of the decoded picture unwritten: zeroed memory makes such a
// frame the same on every run and every thread, instead of whatever the heap held.
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(pointer, size) std::realloc(pointer, size)
#define STBI_FREE(pointer) std::free(pointer)
#include "image/stb_image_include.h"
#include "image/zlib_checks.h"

namespace sprite2bmp {
namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

enum class Kind { kBmp, kPng };

struct Header {
  Kind kind;
  std::int64_t width;
  std::int64_t height;
  // BMP only
  int bits = 0;
  bool bit_fields = false;
  bool top_down = false;
};

std::uint32_t LittleEndian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i-- > 0;) value = value << 8 | bytes[at + i];
  return value;
}

std::uint32_t BigEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

// The checks that stb_image does not make for us, on the fixed header fields: the kinds of BMP
// we promise, and the size before anything is allocated for the pixels.
Header ReadHeader(std::span<const std::uint8_t> file) {
  if (file.size() >= 2 && file[0] == 'B' && file[1] == 'M') {
    if (file.size() < 34) throw FrameFormatError("a damaged BMP file (cut short in its headers)");
    const std::uint32_t header_size = LittleEndian(file, 14, 4);
    if (header_size != 40 && header_size != 56 && header_size != 108 && header_size != 124) {
      throw FrameFormatError("a BMP file with an information header of " +
                             std::to_string(header_size) + " bytes, which is not supported");
    }
    const auto bits = LittleEndian(file, 28, 2);
    const auto compression = LittleEndian(file, 30, 4);
    const bool uncompressed = compression == 0 || (compression == 3 && bits == 32);
    if ((bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) || !uncompressed) {
      throw FrameFormatError("a BMP file of " + std::to_string(bits) + " bits per pixel" +
                             (uncompressed ? "" : ", compressed") +
                             "; only uncompressed 1, 4, 8, 24 and 32 bits are read");
    }
    const auto height = static_cast<std::int32_t>(LittleEndian(file, 22, 4));
    return {Kind::kBmp,
            static_cast<std::int32_t>(LittleEndian(file, 18, 4)),
            height < 0 ? -std::int64_t{height} : std::int64_t{height},
            static_cast<int>(bits),
            compression == 3,
            height < 0};
  }
  if (file.size() >= 24 && std::memcmp(file.data(), kPngSignature, sizeof kPngSignature) == 0 &&
      std::memcmp(file.data() + 12, "IHDR", 4) == 0) {
    return {Kind::kPng, BigEndian32(file, 16), BigEndian32(file, 20)};
  }
  throw FrameFormatError("not a BMP or PNG file");
}

struct StbFree {
  void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};
using StbPixels = std::unique_ptr<stbi_uc, StbFree>;

// Decodes with stb_image into `channels` bytes per pixel, checking that the size is the one the
// header gave.
StbPixels Decode(std::span<const std::uint8_t> file, const Header& header, int channels) {
  int width = 0;
  int height = 0;
  int in_file = 0;
  // The reader keeps its last failure's reason, per thread, and some failures set none: cleared
  // here, so that the reason shown is this file's, or there is none.
  stbi__g_failure_reason = nullptr;
  StbPixels pixels(stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width,
                                         &height, &in_file, channels));
  if (!pixels) {
    const char* const reason = stbi_failure_reason();
    throw FrameFormatError(
        std::string(header.kind == Kind::kPng ? "a damaged PNG file" : "a damaged BMP file") +
        (reason != nullptr ? std::string(" (") + reason + ")" : std::string()));
  }
  if (width != header.width || height != header.height) {
    throw FrameFormatError("a file whose size in pixels reads two ways");
  }
  return pixels;
}

// The palette of a PNG palette image, taken out of the file to be looked up here.
struct PngPalette {
  int depth = 8;
  std::vector<Color> colors;
  std::vector<std::uint8_t> alphas;  // from the tRNS chunk; 255 past its end
};

// A PNG file made fit for stb_image, whose PNG reader trusts what it should check:
// - it checks neither the chunks' CRCs nor the image data's Adler-32, and inflates whatever
//   length the data comes to: each is checked here first, the data without keeping it;
// - it allocates what a chunk's length claims before it sees the data: every chunk must lie
//   within the file, up to the IEND chunk;
// - it copies an empty IDAT chunk from a null pointer: those are left out;
// - it turns palette indices into colours through a table of 256 entries that it fills only as
//   far as the file's palette goes, so an index past the palette would take whatever that memory
//   held: a palette image goes as grey, whose values are the indices (colour type 0, no PLTE or
//   tRNS chunk, and the IHDR chunk's CRC no longer checked), and is looked up here.
struct PngForStb {
  std::vector<std::uint8_t> file;
  std::optional<PngPalette> palette;
};

// The bytes of image data that an IHDR chunk's fields call for, filter bytes included; throws
// for a colour type and depth that PNG does not have.
std::uint64_t PngDataLength(std::span<const std::uint8_t> ihdr) {
  const std::uint64_t width = BigEndian32(ihdr, 0);
  const std::uint64_t height = BigEndian32(ihdr, 4);
  const int depth = ihdr[8];
  const int color_type = ihdr[9];
  const bool low_depths = depth == 1 || depth == 2 || depth == 4;
  int channels = 0;
  switch (color_type) {
    case 0:
      channels = (low_depths || depth == 8 || depth == 16) ? 1 : 0;
      break;
    case 3:
      channels = (low_depths || depth == 8) ? 1 : 0;
      break;
    case 2:
    case 4:
    case 6:
      channels = depth == 8 || depth == 16 ? (color_type == 4 ? 2 : color_type == 2 ? 3 : 4) : 0;
      break;
  }
  if (channels == 0 || ihdr[10] != 0 || ihdr[11] != 0 || ihdr[12] > 1) {
    throw FrameFormatError(
        "a damaged PNG file (a header of colour type " + std::to_string(color_type) + " at " +
        std::to_string(depth) + " bits, compression " + std::to_string(ihdr[10]) + ", filter " +
        std::to_string(ihdr[11]) + ", interlace " + std::to_string(ihdr[12]) + ")");
  }
  const std::uint64_t bits = static_cast<std::uint64_t>(channels) * static_cast<unsigned>(depth);
  const auto rows = [&](std::uint64_t columns, std::uint64_t count) {
    return columns == 0 || count == 0 ? 0 : count * (1 + (columns * bits + 7) / 8);
  };
  if (ihdr[12] == 0) return rows(width, height);
  // The seven passes of an interlaced picture: where each starts, and its step, across and down.
  constexpr int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                 {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  std::uint64_t length = 0;
  for (const auto& pass : kPasses) {
    const auto count = [](std::uint64_t side, int start, int step) {
      return side <= static_cast<std::uint64_t>(start)
                 ? 0
                 : (side - static_cast<std::uint64_t>(start) + static_cast<unsigned>(step) - 1) /
                       static_cast<unsigned>(step);
    };
    length += rows(count(width, pass[0], pass[2]), count(height, pass[1], pass[3]));
  }
  return length;
}

PngForStb PrepareForStb(std::span<const std::uint8_t> file) {
  constexpr std::size_t kSignatureSize = 8;
  const auto damaged = [](const std::string& why) {
    return FrameFormatError("a damaged PNG file (" + why + ")");
  };
  PngForStb out;
  out.file.assign(file.begin(), file.begin() + kSignatureSize);
  std::vector<std::span<const std::uint8_t>> image_data;
  std::uint64_t data_length = 0;
  for (std::size_t at = kSignatureSize;;) {
    if (file.size() - at < 12) throw damaged("it ends before its IEND chunk");
    const std::size_t length = BigEndian32(file, at);
    if (length > file.size() - at - 12) throw damaged("a chunk runs past the end of the file");
    const std::uint8_t* type = file.data() + at + 4;
    const std::uint8_t* data = type + 4;
    const auto whole = file.subspan(at, 12 + length);
    const std::string name(type, type + 4);
    if (Crc32(whole.subspan(4, 4 + length)) != BigEndian32(whole, 8 + length)) {
      throw damaged("the " + name + " chunk at byte " + std::to_string(at) + " fails its checksum");
    }
    at += 12 + length;
    if (out.file.size() == kSignatureSize) {  // the IHDR chunk, as ReadHeader() saw
      if (length != 13) throw damaged("an IHDR chunk of " + std::to_string(length) + " bytes");
      data_length = PngDataLength({data, length});
      out.file.insert(out.file.end(), whole.begin(), whole.end());
      if (data[9] == 3) {
        out.palette.emplace();
        out.palette->depth = data[8];
        out.file[kSignatureSize + 8 + 9] = 0;
      }
    } else if (out.palette && name == "PLTE") {
      out.palette->colors.clear();
      for (std::size_t k = 0; k + 3 <= length && out.palette->colors.size() < 256; k += 3) {
        out.palette->colors.push_back(MakeColor(data[k], data[k + 1], data[k + 2]));
      }
    } else if (out.palette && name == "tRNS") {
      out.palette->alphas.assign(data, data + length);
    } else if (length > 0 || name != "IDAT") {
      out.file.insert(out.file.end(), whole.begin(), whole.end());
    }
    if (name == "IDAT") image_data.emplace_back(data, length);
    if (name == "IEND") break;
  }
  if (const std::string fault = CheckZlibStream(image_data, data_length); !fault.empty()) {
    throw damaged(fault);
  }
  return out;
}

// Makes a pixel covered or not by its alpha, and counts the half-transparent ones.
class AlphaRule {
 public:
  explicit AlphaRule(int threshold) : threshold_(threshold) {}

  /// Whether the pixel at `index` (row by row from the top left) is covered.
  bool Covers(std::uint8_t alpha, std::size_t index) {
    if (threshold_ != kNoAlphaThreshold) return alpha >= threshold_;
    if (alpha != 0 && alpha != 255 && half_count_++ == 0) first_half_ = index;
    return alpha != 0;
  }

  HalfTransparentPixels Seen(int width) const {
    if (half_count_ == 0) return {};
    const auto columns = static_cast<std::size_t>(width);
    return {half_count_, static_cast<int>(first_half_ % columns),
            static_cast<int>(first_half_ / columns)};
  }

 private:
  int threshold_;
  std::size_t half_count_ = 0;
  std::size_t first_half_ = 0;
};

void LookUpPalette(const stbi_uc* indices, const PngPalette& palette, AlphaRule& alpha,
                   FramePixels& frame) {
  // stb_image stretches grey of fewer than 8 bits to 0-255.
  int scale = 0;
  switch (palette.depth) {
    case 1:
      scale = 255;
      break;
    case 2:
      scale = 85;
      break;
    case 4:
      scale = 17;
      break;
    case 8:
      scale = 1;
      break;
    default:
      throw FrameFormatError("a damaged PNG file (a palette image of " +
                             std::to_string(palette.depth) + " bits per pixel)");
  }
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
    const std::size_t index = indices[i] / static_cast<unsigned>(scale);
    if (index >= palette.colors.size()) {
      throw FrameFormatError("a damaged PNG file (colour index " + std::to_string(index) +
                             " lies past its palette of " + std::to_string(palette.colors.size()) +
                             ")");
    }
    const std::uint8_t opacity = index < palette.alphas.size() ? palette.alphas[index] : 255;
    frame.pixels[i] = alpha.Covers(opacity, i) ? palette.colors[index] : kBackground;
    frame.entries[i] = static_cast<std::uint8_t>(index);
  }
}

// Red, green, blue and alpha per pixel.
void ConvertColors(const stbi_uc* in, AlphaRule& alpha, FramePixels& frame) {
  for (std::size_t i = 0; i < frame.pixels.size(); ++i, in += 4) {
    frame.pixels[i] = alpha.Covers(in[3], i) ? MakeColor(in[0], in[1], in[2]) : kBackground;
  }
}

// Rows of blue, green, red (and alpha at 32 bits), each padded to a multiple of 4 bytes, from
// the offset that the file header gives.
void ReadPlainBmp(std::span<const std::uint8_t> file, const Header& header, AlphaRule& alpha,
                  FramePixels& frame) {
  const std::size_t offset = LittleEndian(file, 10, 4);
  const auto bytes_per_pixel = static_cast<std::size_t>(header.bits / 8);
  const auto width = static_cast<std::size_t>(frame.width);
  const std::size_t stride = (width * bytes_per_pixel + 3) & ~std::size_t{3};
  const auto height = static_cast<std::size_t>(frame.height);
  if (offset > file.size() || (file.size() - offset) / stride < height) {
    throw FrameFormatError("a damaged BMP file (its rows run past the end)");
  }
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* in = file.data() + offset + stride * (header.top_down ? y : height - 1 - y);
    Color* out = frame.pixels.data() + width * y;
    // Four bytes at a time where a fourth byte follows in the row: blue, green, red and one more
    // from the lowest byte up, which reversed and shifted are red, green, blue from the lowest.
    std::size_t x = 0;
    if constexpr (std::endian::native == std::endian::little) {
      for (; (x + 1) * bytes_per_pixel < stride; ++x, in += bytes_per_pixel) {
        std::uint32_t word;
        std::memcpy(&word, in, sizeof word);
        out[x] = __builtin_bswap32(word) >> 8;
      }
    }
    for (; x < width; ++x, in += bytes_per_pixel) out[x] = MakeColor(in[2], in[1], in[0]);
  }
  if (header.bits != 32) return;
  const auto fourth_byte = [&](std::size_t x, std::size_t y) {
    return file[offset + stride * (header.top_down ? y : height - 1 - y) + 4 * x + 3];
  };
  // Many programs leave the fourth byte 0 in every pixel: such a file has no alpha.
  bool has_alpha = false;
  for (std::size_t y = 0; y < height && !has_alpha; ++y) {
    for (std::size_t x = 0; x < width && !has_alpha; ++x) has_alpha = fourth_byte(x, y) != 0;
  }
  if (!has_alpha) return;
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      if (!alpha.Covers(fourth_byte(x, y), width * y + x))
        frame.pixels[width * y + x] = kBackground;
    }
  }
}

// Rows of 1, 4 or 8 bits per pixel, the leftmost pixel in the highest bits of a byte, each
// padded to a multiple of 4 bytes, with a palette of 4 bytes per entry (blue, green, red and
// one unused) after the information header.
void ReadIndexedBmp(std::span<const std::uint8_t> file, const Header& header, FramePixels& frame) {
  const auto damaged = [](const std::string& why) {
    return FrameFormatError("a damaged BMP file (" + why + ")");
  };
  const std::size_t palette_at = 14 + LittleEndian(file, 14, 4);
  if (file.size() < 50) throw damaged("cut short in its headers");
  const std::size_t most = std::size_t{1} << header.bits;
  const std::size_t used = LittleEndian(file, 46, 4);
  if (used > most) {
    throw damaged("a palette of " + std::to_string(used) + " colours at " +
                  std::to_string(header.bits) + " bits per pixel");
  }
  const std::size_t count = used == 0 ? most : used;
  if (palette_at > file.size() || (file.size() - palette_at) / 4 < count) {
    throw damaged("its palette runs past the end");
  }
  frame.palette.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = file.data() + palette_at + 4 * i;
    frame.palette[i] = MakeColor(entry[2], entry[1], entry[0]);
  }
  const std::size_t offset = LittleEndian(file, 10, 4);
  const auto width = static_cast<std::size_t>(frame.width);
  const auto height = static_cast<std::size_t>(frame.height);
  const auto bits = static_cast<std::size_t>(header.bits);
  const std::size_t stride = (width * bits + 31) / 32 * 4;
  if (offset > file.size() || (file.size() - offset) / stride < height) {
    throw damaged("its rows run past the end");
  }
  const unsigned mask = (1u << bits) - 1;
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* in = file.data() + offset + stride * (header.top_down ? y : height - 1 - y);
    for (std::size_t x = 0; x < width; ++x) {
      const std::size_t bit = x * bits;
      const unsigned index = in[bit / 8] >> (8 - bits - bit % 8) & mask;
      if (index >= count) {
        throw damaged("colour index " + std::to_string(index) + " lies past its palette of " +
                      std::to_string(count));
      }
      frame.entries[width * y + x] = static_cast<std::uint8_t>(index);
      frame.pixels[width * y + x] = frame.palette[index];
    }
  }
}

}  // namespace

namespace {

HalfTransparentPixels ReadWithin(std::span<const std::uint8_t> file, FramePixels& frame,
                                 int alpha_threshold, int max_side, std::uint64_t max_pixels) {
  frame.palette.clear();
  frame.entries.clear();
  if (file.empty()) {
    frame.width = frame.height = 0;
    frame.pixels.clear();
    return {};
  }
  const Header header = ReadHeader(file);
  if (header.width < 1 || header.height < 1 || header.width > max_side ||
      header.height > max_side) {
    throw FrameFormatError(std::to_string(header.width) + " x " + std::to_string(header.height) +
                           " pixels; a " + (max_side == kMaxFrameSide ? "frame" : "picture") +
                           " has 1 to " + std::to_string(max_side) + " pixels on each side");
  }
  if (static_cast<std::uint64_t>(header.width) * static_cast<std::uint64_t>(header.height) >
      max_pixels) {
    throw FrameFormatError(std::to_string(header.width) + " x " + std::to_string(header.height) +
                           " pixels; a picture has at most " + std::to_string(max_pixels));
  }
  if (file.size() > static_cast<std::size_t>(INT_MAX)) throw FrameFormatError("too large a file");
  frame.width = static_cast<int>(header.width);
  frame.height = static_cast<int>(header.height);
  frame.pixels.resize(static_cast<std::size_t>(frame.width) *
                      static_cast<std::size_t>(frame.height));

  AlphaRule alpha(alpha_threshold);
  if (header.kind == Kind::kBmp && header.bits <= 8) {
    frame.entries.resize(frame.pixels.size());
    ReadIndexedBmp(file, header, frame);
  } else if (header.kind == Kind::kBmp && !header.bit_fields) {
    ReadPlainBmp(file, header, alpha, frame);
  } else if (header.kind == Kind::kPng) {
    const PngForStb png = PrepareForStb(file);
    if (png.palette) {
      frame.entries.resize(frame.pixels.size());
      LookUpPalette(Decode(png.file, header, 1).get(), *png.palette, alpha, frame);
      frame.palette = png.palette->colors;
    } else {
      ConvertColors(Decode(png.file, header, 4).get(), alpha, frame);
    }
  } else {
    // A BMP with bit fields has alpha where its masks give it one, not 0 in every pixel.
    ConvertColors(Decode(file, header, 4).get(), alpha, frame);
  }
  return alpha.Seen(frame.width);
}

}  // namespace

HalfTransparentPixels ReadFrame(std::span<const std::uint8_t> file, FramePixels& frame,
                                int alpha_threshold) {
  return ReadWithin(file, frame, alpha_threshold, kMaxFrameSide, UINT64_MAX);
}

HalfTransparentPixels ReadPicture(std::span<const std::uint8_t> file, FramePixels& picture,
                                  int alpha_threshold, std::uint64_t max_pixels) {
  return ReadWithin(file, picture, alpha_threshold, 0xFFFF, max_pixels);
}

}  // namespace sprite2bmp
