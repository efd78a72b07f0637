// The only file that sees stb_image: it decodes, this file decides what is accepted.
#include "image/frame_reader.h"

#include <climits>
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
#include <stb_image.h>

namespace sprite2bmp {
namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

enum class Kind { kBmp, kPng };

struct Header {
  Kind kind;
  std::int64_t width;
  std::int64_t height;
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
  if (file.size() >= 30 && file[0] == 'B' && file[1] == 'M') {
    const std::uint32_t header_size = LittleEndian(file, 14, 4);
    if (header_size != 40 && header_size != 56 && header_size != 108 && header_size != 124) {
      throw FrameFormatError("a BMP file with an information header of " +
                             std::to_string(header_size) + " bytes, which is not supported");
    }
    const auto bits = LittleEndian(file, 28, 2);
    const auto compression = file.size() >= 34 ? LittleEndian(file, 30, 4) : 0xFFFF'FFFF;
    const bool uncompressed = compression == 0 || (compression == 3 && bits == 32);
    if ((bits != 24 && bits != 32) || !uncompressed) {
      throw FrameFormatError("a BMP file of " + std::to_string(bits) + " bits per pixel" +
                             (uncompressed ? "" : ", compressed") +
                             "; only uncompressed 24 and 32 bits are read");
    }
    const auto height = static_cast<std::int32_t>(LittleEndian(file, 22, 4));
    return {Kind::kBmp, static_cast<std::int32_t>(LittleEndian(file, 18, 4)),
            height < 0 ? -std::int64_t{height} : std::int64_t{height}};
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
  StbPixels pixels(stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width,
                                         &height, &in_file, channels));
  if (!pixels) {
    throw FrameFormatError(
        std::string(header.kind == Kind::kPng ? "a damaged PNG file (" : "a damaged BMP file (") +
        stbi_failure_reason() + ")");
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

// stb_image turns palette indices into colours through a table of 256 entries that it fills only
// as far as the file's palette goes, so an index past the palette would take whatever that memory
// held. A palette image is therefore decoded as grey, whose values are the indices: the same file
// with colour type 0 and without its PLTE and tRNS chunks (stb_image does not check the chunks'
// CRCs). Nothing when the file is no palette image.
std::optional<std::vector<std::uint8_t>> AsGrey(std::span<const std::uint8_t> file,
                                                PngPalette& palette) {
  constexpr std::size_t kSignatureSize = 8;
  constexpr std::size_t kIhdrData = kSignatureSize + 8;
  if (file.size() < kIhdrData + 13 || file[kIhdrData + 9] != 3) return std::nullopt;
  palette.depth = file[kIhdrData + 8];
  std::vector<std::uint8_t> grey(file.begin(), file.begin() + kSignatureSize);
  std::size_t at = kSignatureSize;
  while (file.size() - at >= 12 && BigEndian32(file, at) <= file.size() - at - 12) {
    const std::size_t length = BigEndian32(file, at);
    const std::uint8_t* type = file.data() + at + 4;
    const std::uint8_t* data = type + 4;
    if (std::memcmp(type, "PLTE", 4) == 0) {
      palette.colors.clear();
      for (std::size_t k = 0; k + 3 <= length && palette.colors.size() < 256; k += 3) {
        palette.colors.push_back(MakeColor(data[k], data[k + 1], data[k + 2]));
      }
    } else if (std::memcmp(type, "tRNS", 4) == 0) {
      palette.alphas.assign(data, data + length);
    } else {
      const std::size_t start = grey.size();
      grey.insert(grey.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                  file.begin() + static_cast<std::ptrdiff_t>(at + 12 + length));
      if (at == kSignatureSize) grey[start + 8 + 9] = 0;  // the IHDR's colour type
    }
    at += 12 + length;
  }
  grey.insert(grey.end(), file.begin() + static_cast<std::ptrdiff_t>(at), file.end());
  return grey;
}

void LookUpPalette(const stbi_uc* indices, const PngPalette& palette, FramePixels& frame) {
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
  for (Color& pixel : frame.pixels) {
    const std::size_t index = *indices++ / static_cast<unsigned>(scale);
    if (index >= palette.colors.size()) {
      throw FrameFormatError("a damaged PNG file (colour index " + std::to_string(index) +
                             " lies past its palette of " + std::to_string(palette.colors.size()) +
                             ")");
    }
    const bool clear = index < palette.alphas.size() && palette.alphas[index] == 0;
    pixel = clear ? kBackground : palette.colors[index];
  }
}

}  // namespace

FramePixels ReadFrame(std::span<const std::uint8_t> file) {
  FramePixels frame;
  if (file.empty()) return frame;
  const Header header = ReadHeader(file);
  if (header.width < 1 || header.height < 1 || header.width > kMaxFrameSide ||
      header.height > kMaxFrameSide) {
    throw FrameFormatError(std::to_string(header.width) + " x " + std::to_string(header.height) +
                           " pixels; a frame has 1 to " + std::to_string(kMaxFrameSide) +
                           " pixels on each side");
  }
  if (file.size() > static_cast<std::size_t>(INT_MAX)) throw FrameFormatError("too large a file");
  frame.width = static_cast<int>(header.width);
  frame.height = static_cast<int>(header.height);
  frame.pixels.resize(static_cast<std::size_t>(frame.width) *
                      static_cast<std::size_t>(frame.height));

  PngPalette palette;
  if (header.kind == Kind::kPng) {
    if (const auto grey = AsGrey(file, palette)) {
      LookUpPalette(Decode(*grey, header, 1).get(), palette, frame);
      return frame;
    }
  }
  // A BMP's fourth byte is no alpha we honour; a PNG's alpha marks uncovered pixels.
  const int channels = header.kind == Kind::kPng ? 4 : 3;
  const StbPixels pixels = Decode(file, header, channels);
  const stbi_uc* in = pixels.get();
  for (Color& pixel : frame.pixels) {
    pixel = channels == 4 && in[3] == 0 ? kBackground : MakeColor(in[0], in[1], in[2]);
    in += channels;
  }
  return frame;
}

}  // namespace sprite2bmp
