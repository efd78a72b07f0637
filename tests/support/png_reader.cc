/*
 * Reads PNG files back in two ways, so tests can check both what a picture looks like and how it
 * is stored. ReadPng() lets stb_image decode the file to colours and alpha. ReadIndexedPng() walks
 * the chunks itself and keeps the palette, transparency and index values that such decoding would
 * merge, borrowing only stb_image's zlib decoder. Both return false with a reason in `error`.
 */
#include "support/png_reader.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC  // the program's own copy, if any, stays apart from this one
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include "image/stb_image_include.h"

namespace sprite2bmp::test_support {

// The colour type sits at offset 25: 8 bytes of signature, 8 of chunk length and type, 4 each of
// width and height, 1 of bit depth. On failure `indexed` is already updated, but colours and alpha
// keep their old contents.
bool ReadPng(const std::vector<std::uint8_t>& file, PngPicture& picture, std::string& error) {
  // The colour type in the header: 3 is indexed.
  picture.indexed = file.size() > 25 && file[25] == 3;
  int width = 0;
  int height = 0;
  int channels = 0;
  // Asking for 4 channels gives every pixel an alpha byte, 255 where the file has no transparency;
  // `channels` receives the file's own count.
  stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width,
                                          &height, &channels, 4);
  if (pixels == nullptr) {
    error = stbi_failure_reason();
    return false;
  }
  picture.colors.width = width;
  picture.colors.height = height;
  picture.colors.pixels.clear();
  picture.alpha.clear();
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  for (std::size_t i = 0; i < count; ++i) {
    const stbi_uc* rgba = pixels + 4 * i;
    picture.colors.pixels.push_back(MakeColor(rgba[0], rgba[1], rgba[2]));
    picture.alpha.push_back(rgba[3]);
  }
  stbi_image_free(pixels);
  return true;
}

namespace {

// Needs four readable bytes; 00 00 01 2C gives 300.
std::uint32_t BigEndian32(const std::uint8_t* at) {
  return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 |
         at[3];
}

}  // namespace

bool ReadIndexedPng(const std::vector<std::uint8_t>& file, IndexedPng& picture,
                    std::string& error) {
  picture = {};
  std::vector<std::uint8_t> data;
  bool header = false;
  // Starts after the 8-byte signature. Each chunk takes 12 bytes besides its body: length, type
  // and checksum, which is not verified. A chunk that would run past the end stops the walk.
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::size_t length = BigEndian32(&file[at]);
    if (at + 12 + length > file.size()) break;
    const std::string type(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           file.begin() + static_cast<std::ptrdiff_t>(at + 8));
    const std::uint8_t* body = file.data() + at + 8;
    if (type == "IHDR" && length == 13) {
      picture.width = static_cast<int>(BigEndian32(body));
      picture.height = static_cast<int>(BigEndian32(body + 4));
      // Bit depth, colour type and interlace method.
      if (body[8] != 8 || body[9] != 3 || body[12] != 0) {
        error = "not an 8-bit indexed picture without interlacing";
        return false;
      }
      header = true;
    } else if (type == "PLTE") {
      for (std::size_t i = 0; i + 3 <= length; i += 3) {
        picture.palette.push_back(MakeColor(body[i], body[i + 1], body[i + 2]));
      }
    } else if (type == "tRNS") {
      picture.alpha.assign(body, body + length);
    } else if (type == "IDAT") {
      // One zlib stream may be split over several IDAT chunks, so it is joined before inflating.
      data.insert(data.end(), body, body + length);
    }
    at += 12 + length;
  }
  if (!header) {
    error = "no header chunk";
    return false;
  }
  int size = 0;
  char* rows = stbi_zlib_decode_malloc(reinterpret_cast<const char*>(data.data()),
                                       static_cast<int>(data.size()), &size);
  if (rows == nullptr) {
    error = "the image data does not inflate";
    return false;
  }
  const auto width = static_cast<std::size_t>(picture.width);
  const auto height = static_cast<std::size_t>(picture.height);
  // Each row is a filter byte and `width` values: 3 x 2 pixels need 8 bytes.
  const bool fits = static_cast<std::size_t>(size) == (width + 1) * height;
  for (std::size_t y = 0; fits && y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint8_t*>(rows) + y * (width + 1);
    // Stopping here leaves `values` short, which the count below reports.
    if (row[0] != 0) break;
    picture.values.insert(picture.values.end(), row + 1, row + 1 + width);
  }
  stbi_image_free(rows);
  if (picture.values.size() != width * height) {
    error = "the rows are not " + std::to_string(height) + " of " + std::to_string(width) +
            " values with filter None";
    return false;
  }
  return true;
}

}  // namespace sprite2bmp::test_support
