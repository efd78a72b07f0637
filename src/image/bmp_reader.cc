// BMP files are read here rather than by stb_image, which reads no run-length data, widens bit
// fields by repeating their bits (a 5-bit 3 becomes 24, not 25) and checks neither masks nor
// the header fields against each other.
#include "image/bmp_reader.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

#include "image/frame_reader.h"

namespace sprite2bmp {
namespace {

constexpr std::size_t kFileHeaderSize = 14;

// What to do follows every refusal; the caller puts the file's name before it.
constexpr const char kSaveAgain[] = "; save it again as an uncompressed BMP or as PNG";
constexpr const char kSaveAs[] = "; save it as an uncompressed BMP or as PNG";

FrameFormatError Damaged(const std::string& why) {
  return FrameFormatError("a damaged BMP file (" + why + ")" + kSaveAgain);
}

FrameFormatError NotRead(const std::string& what) {
  return FrameFormatError("a BMP file " + what + kSaveAs);
}

std::uint32_t LittleEndian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i-- > 0;) value = value << 8 | bytes[at + i];
  return value;
}

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

constexpr const char* kChannelNames[4] = {"red", "green", "blue", "alpha"};

// Each mask one run of bits within the pixel, no two sharing a bit.
void CheckMasks(const std::array<std::uint32_t, 4>& masks, int bits) {
  for (std::size_t i = 0; i < masks.size(); ++i) {
    const std::uint32_t mask = masks[i];
    const std::string name = std::string("its ") + kChannelNames[i] + " bit mask " + Hex(mask);
    if (bits == 16 && mask > 0xFFFF) throw Damaged(name + " reaches past a pixel's 16 bits");
    const std::uint32_t low = mask == 0 ? 0 : mask >> std::countr_zero(mask);
    if ((low & (low + 1)) != 0) throw Damaged(name + " is not one run of bits");
    for (std::size_t j = 0; j < i; ++j) {
      if ((masks[j] & mask) != 0) {
        throw Damaged(std::string("its ") + kChannelNames[j] + " and " + kChannelNames[i] +
                      " bit masks overlap");
      }
    }
  }
  if ((masks[0] | masks[1] | masks[2]) == 0) throw Damaged("its colour bit masks are all 0");
}

}  // namespace

bool IsBmp(std::span<const std::uint8_t> file) {
  return file.size() >= 2 && file[0] == 'B' && file[1] == 'M';
}

BmpHeader ReadBmpHeader(std::span<const std::uint8_t> file) {
  if (file.size() < kFileHeaderSize + 4) throw Damaged("cut short in its headers");
  const std::uint32_t header_size = LittleEndian(file, 14, 4);
  if (header_size != 12 && header_size != 40 && header_size != 52 && header_size != 56 &&
      header_size != 108 && header_size != 124) {
    throw NotRead("with an information header of " + std::to_string(header_size) +
                  " bytes, which is not supported");
  }
  if (file.size() < kFileHeaderSize + header_size) throw Damaged("cut short in its headers");
  const bool core = header_size == 12;
  BmpHeader header;
  std::uint32_t planes = 0;
  std::uint32_t compression = 0;
  std::uint32_t colors_used = 0;
  if (core) {  // 16-bit sides, rows always bottom-up, no compression
    header.width = LittleEndian(file, 18, 2);
    header.height = LittleEndian(file, 20, 2);
    planes = LittleEndian(file, 22, 2);
    header.bits = static_cast<int>(LittleEndian(file, 24, 2));
  } else {
    header.width = static_cast<std::int32_t>(LittleEndian(file, 18, 4));
    const auto height = static_cast<std::int32_t>(LittleEndian(file, 22, 4));
    header.top_down = height < 0;
    header.height = height < 0 ? -std::int64_t{height} : std::int64_t{height};
    planes = LittleEndian(file, 26, 2);
    header.bits = static_cast<int>(LittleEndian(file, 28, 2));
    compression = LittleEndian(file, 30, 4);
    header.image_size = LittleEndian(file, 34, 4);
    colors_used = LittleEndian(file, 46, 4);
  }
  if (compression == 4) throw NotRead("that holds a JPEG picture");
  if (compression == 5) throw NotRead("that holds a PNG picture");
  if (compression > 3 && compression != 6) {
    throw NotRead("of compression type " + std::to_string(compression) +
                  ", which is not supported");
  }
  if (planes != 1) throw Damaged(std::to_string(planes) + " colour planes where BMP has 1");
  const int bits = header.bits;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    throw NotRead("of " + std::to_string(bits) +
                  " bits per pixel, which is not supported (1, 4, 8, 16, 24 and 32 are)");
  }
  if (core && (bits == 16 || bits == 32)) {
    throw Damaged(std::to_string(bits) + " bits per pixel in a 12-byte header");
  }
  if ((compression == 1 && bits != 8) || (compression == 2 && bits != 4)) {
    throw Damaged(std::string(compression == 1 ? "8" : "4") + "-bit run-length compression at " +
                  std::to_string(bits) + " bits per pixel");
  }
  if ((compression == 3 || compression == 6) && bits != 16 && bits != 32) {
    throw Damaged("bit fields at " + std::to_string(bits) + " bits per pixel");
  }
  if ((compression == 1 || compression == 2) && header.top_down) {
    throw Damaged("run-length compressed rows stored top-down");
  }
  for (const std::size_t at : {38, 42}) {
    const auto density = static_cast<std::int32_t>(core ? 0 : LittleEndian(file, at, 4));
    if (density < 0) {
      throw Damaged("a resolution of " + std::to_string(density) + " pixels per metre");
    }
  }
  if (bits < 32 && colors_used > std::uint64_t{1} << bits) {
    throw Damaged("a palette of " + std::to_string(colors_used) + " colours at " +
                  std::to_string(bits) + " bits per pixel");
  }

  std::size_t headers_end = kFileHeaderSize + header_size;
  if (bits == 24) {
    header.coding = BmpCoding::kBgr;
  } else if (bits >= 16) {
    header.coding = BmpCoding::kBitFields;
    if (compression == 0) {
      header.masks = bits == 16
                         ? std::array<std::uint32_t, 4>{0x7C00, 0x03E0, 0x001F, 0}
                         : std::array<std::uint32_t, 4>{0xFF'0000, 0xFF00, 0xFF, 0xFF00'0000};
    } else {
      // The masks that the header has no room for follow it; compression 6 adds one for alpha.
      const std::size_t in_header = header_size >= 56 ? 4 : header_size >= 52 ? 3 : 0;
      const std::size_t count = std::max<std::size_t>(compression == 6 ? 4 : 3, in_header);
      headers_end += 4 * (count - in_header);
      if (file.size() < headers_end) throw Damaged("cut short in its headers");
      for (std::size_t i = 0; i < count; ++i) {
        header.masks[i] = LittleEndian(
            file, i < in_header ? kFileHeaderSize + 40 + 4 * i : headers_end - 4 * (count - i), 4);
      }
      CheckMasks(header.masks, bits);
    }
  } else {
    header.coding = compression == 1   ? BmpCoding::kRle8
                    : compression == 2 ? BmpCoding::kRle4
                                       : BmpCoding::kIndexed;
  }

  const std::size_t offset = LittleEndian(file, 10, 4);
  if (offset < headers_end) {
    throw Damaged("its pixel data starts at byte " + std::to_string(offset) +
                  ", inside its headers");
  }
  if (bits <= 8) {
    header.palette_at = headers_end;
    header.palette_stride = core ? 3 : 4;
    const std::size_t most = std::size_t{1} << bits;
    // A core header has no count of colours: the palette is what lies before the pixels.
    header.palette_size = core               ? std::min(most, (offset - headers_end) / 3)
                          : colors_used == 0 ? most
                                             : colors_used;
    if (header.palette_size == 0) throw Damaged("no palette");
    const std::size_t palette_end = headers_end + header.palette_size * header.palette_stride;
    if (palette_end > file.size()) throw Damaged("its palette runs past the end");
    if (offset < palette_end) {
      throw Damaged("its pixel data starts at byte " + std::to_string(offset) +
                    ", inside its palette");
    }
  }
  if (offset > file.size()) {
    throw Damaged("its pixel data starts at byte " + std::to_string(offset) + " of " +
                  std::to_string(file.size()));
  }
  header.pixels_at = offset;
  if ((compression == 1 || compression == 2) && header.image_size > file.size() - offset) {
    throw Damaged("its compressed pixel data runs past the end");
  }
  // Writers put 0 or the file's length here, and trailing bytes do no harm; a file shorter than
  // its header says was cut short (an interrupted write or copy), even where what is left could
  // be read as a picture.
  const std::uint32_t file_size = LittleEndian(file, 2, 4);
  if (file_size > file.size()) {
    throw Damaged("cut short: " + std::to_string(file.size()) + " bytes of " +
                  std::to_string(file_size));
  }
  return header;
}

namespace {

void ReadPalette(std::span<const std::uint8_t> file, const BmpHeader& header, FramePixels& frame) {
  frame.palette.resize(header.palette_size);
  for (std::size_t i = 0; i < header.palette_size; ++i) {
    const std::uint8_t* entry = file.data() + header.palette_at + header.palette_stride * i;
    frame.palette[i] = MakeColor(entry[2], entry[1], entry[0]);
  }
}

FrameFormatError PastPalette(unsigned index, std::size_t size) {
  return Damaged("colour index " + std::to_string(index) + " lies past its palette of " +
                 std::to_string(size));
}

// Uncompressed rows, each padded to a multiple of 4 bytes, checked against the header's size of
// the pixel data and the file.
struct Rows {
  const std::uint8_t* first;
  std::size_t stride;
  std::size_t count;
  bool top_down;

  /// Row `y` from the top.
  const std::uint8_t* operator[](std::size_t y) const {
    return first + stride * (top_down ? y : count - 1 - y);
  }
};

Rows LayOutRows(std::span<const std::uint8_t> file, const BmpHeader& header) {
  const std::uint64_t stride =
      (static_cast<std::uint64_t>(header.width) * static_cast<std::uint64_t>(header.bits) + 31) /
      32 * 4;
  const std::uint64_t needed = stride * static_cast<std::uint64_t>(header.height);
  // Some writers give 0, some count padding at the end too; fewer than the rows take is wrong.
  if (header.image_size != 0 && header.image_size < needed) {
    throw Damaged("its header gives " + std::to_string(header.image_size) +
                  " bytes of pixel data where " + std::to_string(header.width) + " x " +
                  std::to_string(header.height) + " pixels take " + std::to_string(needed));
  }
  if (file.size() - header.pixels_at < needed) throw Damaged("its rows run past the end");
  return {file.data() + header.pixels_at, static_cast<std::size_t>(stride),
          static_cast<std::size_t>(header.height), header.top_down};
}

// 1, 4 or 8 bits a pixel, the leftmost pixel in the highest bits of a byte.
void ReadIndexed(std::span<const std::uint8_t> file, const BmpHeader& header, FramePixels& frame) {
  const Rows rows = LayOutRows(file, header);
  ReadPalette(file, header, frame);
  const auto width = static_cast<std::size_t>(frame.width);
  const auto bits = static_cast<std::size_t>(header.bits);
  const unsigned mask = (1u << bits) - 1;
  for (std::size_t y = 0; y < rows.count; ++y) {
    const std::uint8_t* in = rows[y];
    for (std::size_t x = 0; x < width; ++x) {
      const std::size_t bit = x * bits;
      const unsigned index = in[bit / 8] >> (8 - bits - bit % 8) & mask;
      if (index >= frame.palette.size()) throw PastPalette(index, frame.palette.size());
      frame.entries[width * y + x] = static_cast<std::uint8_t>(index);
      frame.pixels[width * y + x] = frame.palette[index];
    }
  }
}

// Pairs of bytes from the bottom row up: a count and the entry (RLE4: two entries, taken in
// turn) it repeats; or 0 and a code: end of the row (0), of the picture (1), a move right and up
// (2, then the two distances), or that many entries as they are, padded to a whole pair.
void ReadRunLength(std::span<const std::uint8_t> file, const BmpHeader& header,
                   FramePixels& frame) {
  ReadPalette(file, header, frame);
  std::fill(frame.pixels.begin(), frame.pixels.end(), kBackground);
  std::fill(frame.entries.begin(), frame.entries.end(), 0);
  const bool four = header.coding == BmpCoding::kRle4;
  const auto width = static_cast<std::uint64_t>(frame.width);
  const auto height = static_cast<std::uint64_t>(frame.height);
  const std::size_t end =
      header.image_size == 0 ? file.size() : header.pixels_at + header.image_size;
  std::size_t at = header.pixels_at;
  std::uint64_t x = 0;
  std::uint64_t row = 0;  // from the bottom
  const auto ends = [] { return Damaged("its run-length data ends before its end code"); };
  // Makes room for `count` pixels at the place reached.
  const auto room = [&](std::uint64_t count) {
    if (row >= height) throw Damaged("its run-length data puts pixels above the top row");
    if (count > width - std::min(x, width)) {
      throw Damaged("its run-length data puts pixels past the end of row " +
                    std::to_string(height - 1 - row));
    }
  };
  const auto put = [&](unsigned index) {
    if (index >= frame.palette.size()) throw PastPalette(index, frame.palette.size());
    const std::size_t i = static_cast<std::size_t>((height - 1 - row) * width + x++);
    frame.entries[i] = static_cast<std::uint8_t>(index);
    frame.pixels[i] = frame.palette[index];
  };
  const auto entry = [four](const std::uint8_t* bytes, unsigned k) -> unsigned {
    return four ? (k % 2 == 0 ? bytes[k / 2] >> 4 : bytes[k / 2] & 0x0F) : bytes[k];
  };
  for (;;) {
    if (end - at < 2) throw ends();
    const unsigned count = file[at];
    const unsigned code = file[at + 1];
    at += 2;
    if (count > 0) {
      room(count);
      for (unsigned k = 0; k < count; ++k) put(!four ? code : k % 2 == 0 ? code >> 4 : code & 0x0F);
    } else if (code == 0) {
      x = 0;
      ++row;
    } else if (code == 1) {
      return;
    } else if (code == 2) {
      if (end - at < 2) throw ends();
      x += file[at];
      row += file[at + 1];
      at += 2;
    } else {
      const std::size_t bytes = four ? (code + 1) / 2 : code;
      const std::size_t padded = bytes + bytes % 2;
      if (end - at < padded) throw ends();
      room(code);
      for (unsigned k = 0; k < code; ++k) put(entry(file.data() + at, k));
      at += padded;
    }
  }
}

// Blue, green, red (and at 32 bits one more byte), as most files hold them: read four bytes at
// a time, several times faster than going through bit masks.
void ReadBgr(std::span<const std::uint8_t> file, const BmpHeader& header, bool fourth_is_alpha,
             FramePixels& frame, std::vector<std::uint8_t>& alphas) {
  const Rows rows = LayOutRows(file, header);
  const auto bytes_per_pixel = static_cast<std::size_t>(header.bits / 8);
  const auto width = static_cast<std::size_t>(frame.width);
  for (std::size_t y = 0; y < rows.count; ++y) {
    const std::uint8_t* in = rows[y];
    Color* out = frame.pixels.data() + width * y;
    // Four bytes at a time where a fourth byte follows in the row: blue, green, red and one more
    // from the lowest byte up, which reversed and shifted are red, green, blue from the lowest.
    std::size_t x = 0;
    if constexpr (std::endian::native == std::endian::little) {
      for (; (x + 1) * bytes_per_pixel < rows.stride; ++x, in += bytes_per_pixel) {
        std::uint32_t word;
        std::memcpy(&word, in, sizeof word);
        out[x] = __builtin_bswap32(word) >> 8;
      }
    }
    for (; x < width; ++x, in += bytes_per_pixel) out[x] = MakeColor(in[2], in[1], in[0]);
  }
  if (!fourth_is_alpha) return;
  // Many programs leave the fourth byte 0 in every pixel: such a file has no alpha.
  bool has_alpha = false;
  for (std::size_t y = 0; y < rows.count && !has_alpha; ++y) {
    for (std::size_t x = 0; x < width && !has_alpha; ++x) has_alpha = rows[y][4 * x + 3] != 0;
  }
  if (!has_alpha) return;
  alphas.resize(frame.pixels.size());
  for (std::size_t y = 0; y < rows.count; ++y) {
    for (std::size_t x = 0; x < width; ++x) alphas[width * y + x] = rows[y][4 * x + 3];
  }
}

// A channel of bit fields, widened to 8 bits by rounding value * 255 / largest value.
class Channel {
 public:
  explicit Channel(std::uint32_t mask)
      : mask_(mask), shift_(mask == 0 ? 0 : std::countr_zero(mask)), max_(mask >> shift_) {}

  std::uint8_t operator()(std::uint32_t pixel) const {
    if (max_ == 0) return 0;
    return static_cast<std::uint8_t>((std::uint64_t{(pixel & mask_) >> shift_} * 255 + max_ / 2) /
                                     max_);
  }

 private:
  std::uint32_t mask_;
  int shift_;
  std::uint64_t max_;
};

void ReadBitFields(std::span<const std::uint8_t> file, const BmpHeader& header, FramePixels& frame,
                   std::vector<std::uint8_t>& alphas) {
  const auto& masks = header.masks;
  // The usual 32-bit layout goes the fast way.
  if (header.bits == 32 && masks[0] == 0xFF'0000 && masks[1] == 0xFF00 && masks[2] == 0xFF &&
      (masks[3] == 0 || masks[3] == 0xFF00'0000)) {
    ReadBgr(file, header, masks[3] != 0, frame, alphas);
    return;
  }
  const Rows rows = LayOutRows(file, header);
  const Channel red(masks[0]);
  const Channel green(masks[1]);
  const Channel blue(masks[2]);
  const Channel alpha(masks[3]);
  const auto width = static_cast<std::size_t>(frame.width);
  const std::size_t bytes_per_pixel = header.bits == 16 ? 2 : 4;
  if (masks[3] != 0) alphas.resize(frame.pixels.size());
  bool has_alpha = false;
  for (std::size_t y = 0; y < rows.count; ++y) {
    const std::uint8_t* in = rows[y];
    for (std::size_t x = 0; x < width; ++x, in += bytes_per_pixel) {
      std::uint32_t pixel = 0;
      for (std::size_t k = bytes_per_pixel; k-- > 0;) pixel = pixel << 8 | in[k];
      frame.pixels[width * y + x] = MakeColor(red(pixel), green(pixel), blue(pixel));
      if (masks[3] != 0) {
        alphas[width * y + x] = alpha(pixel);
        has_alpha = has_alpha || alphas[width * y + x] != 0;
      }
    }
  }
  // As with the fourth byte of plain 32-bit files: alpha 0 everywhere is no alpha.
  if (!has_alpha) alphas.clear();
}

}  // namespace

void ReadBmpPixels(std::span<const std::uint8_t> file, const BmpHeader& header, FramePixels& frame,
                   std::vector<std::uint8_t>& alphas) {
  alphas.clear();
  switch (header.coding) {
    case BmpCoding::kIndexed:
      frame.entries.resize(frame.pixels.size());
      ReadIndexed(file, header, frame);
      break;
    case BmpCoding::kRle8:
    case BmpCoding::kRle4:
      frame.entries.resize(frame.pixels.size());
      ReadRunLength(file, header, frame);
      break;
    case BmpCoding::kBitFields:
      ReadBitFields(file, header, frame, alphas);
      break;
    case BmpCoding::kBgr:
      ReadBgr(file, header, false, frame, alphas);
      break;
  }
}

}  // namespace sprite2bmp
