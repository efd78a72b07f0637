// The only file that sees stb_image: it decodes, this file decides what is accepted.
#include "image/frame_reader.h"

#include <climits>
#include <cstring>
#include <memory>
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

  // A BMP's fourth byte is no alpha we honour; a PNG's alpha marks uncovered pixels.
  const int channels = header.kind == Kind::kPng ? 4 : 3;
  int width = 0;
  int height = 0;
  int in_file = 0;
  const std::unique_ptr<stbi_uc, StbFree> pixels(stbi_load_from_memory(
      file.data(), static_cast<int>(file.size()), &width, &height, &in_file, channels));
  if (!pixels) {
    throw FrameFormatError(
        std::string(header.kind == Kind::kPng ? "a damaged PNG file (" : "a damaged BMP file (") +
        stbi_failure_reason() + ")");
  }
  if (width != header.width || height != header.height) {
    throw FrameFormatError("a file whose size in pixels reads two ways");
  }
  frame.width = width;
  frame.height = height;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  frame.pixels.resize(count);
  const stbi_uc* in = pixels.get();
  for (std::size_t i = 0; i < count; ++i, in += channels) {
    frame.pixels[i] = channels == 4 && in[3] == 0 ? kBackground : MakeColor(in[0], in[1], in[2]);
  }
  return frame;
}

}  // namespace sprite2bmp
