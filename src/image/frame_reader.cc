// The program's only user of stb_image, which decodes PNG files; this file decides what is
// accepted. BMP files are read by bmp_reader.cc.
#include "image/frame_reader.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
// Some damaged files leave part of the decoded picture unwritten: zeroed memory makes such a
// frame the same on every run and every thread, instead of whatever the heap held.
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(pointer, size) std::realloc(pointer, size)
#define STBI_FREE(pointer) std::free(pointer)
#include "image/alpha_rule.h"
#include "image/bmp_reader.h"
#include "image/stb_image_include.h"
#include "image/zlib_checks.h"
#include "io/byte_order.h"

namespace sprite2bmp {
namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

enum class Kind { kBmp, kPng };

struct Header {
  Kind kind;
  std::int64_t width;
  std::int64_t height;
  BmpHeader bmp{};  // BMP only
};

std::uint32_t BigEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return ReadBigEndian32(bytes.data() + at);
}

// The size before anything is allocated for the pixels, and the kinds of file we read.
Header ReadHeader(std::span<const std::uint8_t> file) {
  if (IsBmp(file)) {
    const BmpHeader bmp = ReadBmpHeader(file);
    return {Kind::kBmp, bmp.width, bmp.height, bmp};
  }
  if (file.size() >= 24 && std::memcmp(file.data(), kPngSignature, sizeof kPngSignature) == 0 &&
      std::memcmp(file.data() + 12, "IHDR", 4) == 0) {
    return {Kind::kPng, BigEndian32(file, 16), BigEndian32(file, 20)};
  }
  throw FrameFormatError("not a BMP or PNG file; save the frame as PNG or as an uncompressed BMP");
}

// A PNG file that cannot be read as it is, and why (empty: no reason known).
FrameFormatError DamagedPng(const std::string& why) {
  return FrameFormatError("a damaged PNG file" + (why.empty() ? why : " (" + why + ")") +
                          "; save it again as PNG or as an uncompressed BMP");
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
    throw DamagedPng(reason != nullptr ? reason : "");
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
    throw DamagedPng("a header of colour type " + std::to_string(color_type) + " at " +
                     std::to_string(depth) + " bits, compression " + std::to_string(ihdr[10]) +
                     ", filter " + std::to_string(ihdr[11]) + ", interlace " +
                     std::to_string(ihdr[12]));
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
  const auto damaged = DamagedPng;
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
      throw DamagedPng("a palette image of " + std::to_string(palette.depth) + " bits per pixel");
  }
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
    const std::size_t index = indices[i] / static_cast<unsigned>(scale);
    if (index >= palette.colors.size()) {
      throw DamagedPng("colour index " + std::to_string(index) + " lies past its palette of " +
                       std::to_string(palette.colors.size()));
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
  if (header.kind == Kind::kBmp) {
    std::vector<std::uint8_t> alphas;
    ReadBmpPixels(file, header.bmp, frame, alphas);
    for (std::size_t i = 0; i < alphas.size(); ++i) {
      if (!alpha.Covers(alphas[i], i)) frame.pixels[i] = kBackground;
    }
  } else {
    const PngForStb png = PrepareForStb(file);
    if (png.palette) {
      frame.entries.resize(frame.pixels.size());
      LookUpPalette(Decode(png.file, header, 1).get(), *png.palette, alpha, frame);
      frame.palette = png.palette->colors;
    } else {
      ConvertColors(Decode(png.file, header, 4).get(), alpha, frame);
    }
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
