#include "support/png_reader.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC  // the program's own copy, if any, stays apart from this one
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include "image/stb_image_include.h"

namespace sprite2bmp::test_support {

bool ReadPng(const std::vector<std::uint8_t>& file, PngPicture& picture, std::string& error) {
  // The colour type in the header: 3 is indexed.
  picture.indexed = file.size() > 25 && file[25] == 3;
  int width = 0;
  int height = 0;
  int channels = 0;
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

}  // namespace sprite2bmp::test_support
