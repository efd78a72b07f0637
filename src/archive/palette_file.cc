#include "archive/palette_file.h"

#include <cstdio>
#include <filesystem>

namespace sprite2bmp {

std::optional<PaletteFileKind> PaletteFileKindOf(const FileName& name) {
  std::string extension = FileNameToUtf8(std::filesystem::path(name).extension().native());
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (extension == ".gpl") return PaletteFileKind::kGimp;
  if (extension == ".act") return PaletteFileKind::kAdobe;
  return std::nullopt;
}

std::string GimpPalette(const ColorTable& colors, std::string_view name) {
  std::string text = "GIMP Palette\nName: ";
  for (const char c : name) text += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
  text += "\nColumns: 16\n#\n";
  for (std::size_t i = 0; i < colors.size(); ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "%3u %3u %3u\tIndex %zu\n", unsigned{RedOf(colors[i])},
                  unsigned{GreenOf(colors[i])}, unsigned{BlueOf(colors[i])}, i);
    text += line;
  }
  return text;
}

std::vector<std::uint8_t> AdobeColorTable(const ColorTable& colors) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(3 * colors.size());
  for (const Color color : colors) {
    bytes.insert(bytes.end(), {RedOf(color), GreenOf(color), BlueOf(color)});
  }
  return bytes;
}

std::vector<std::uint8_t> PaletteFileBytes(const ColorTable& colors, PaletteFileKind kind,
                                           const FileName& name) {
  if (kind == PaletteFileKind::kAdobe) return AdobeColorTable(colors);
  const std::string text =
      GimpPalette(colors, FileNameToUtf8(std::filesystem::path(name).stem().native()));
  return {text.begin(), text.end()};
}

}  // namespace sprite2bmp
