/*
 * Picks a palette format from a file name's extension and builds the file's bytes in memory,
 * without writing them. The kind found goes back in with the colour table and a name. One format
 * is text that carries the name, the other bare colour triples; both keep the table's index order,
 * which is what ties an entry to its pixels.
 */
#include "archive/palette_file.h"

#include <charconv>
#include <filesystem>
#include <iterator>
#include <limits>

namespace sprite2bmp {

std::optional<PaletteFileKind> PaletteFileKindOf(const FileName& name) {
  std::string extension = FileNameToUtf8(std::filesystem::path(name).extension().native());
  // Folds ASCII letters only, so ".GPL" matches whatever the locale, and the bytes of other UTF-8
  // characters stay as they are.
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (extension == ".gpl") return PaletteFileKind::kGimp;
  if (extension == ".act") return PaletteFileKind::kAdobe;
  return std::nullopt;
}

namespace {

// `value` in decimal, right-aligned in `width` columns as printf's "%3u" puts it; the buffer
// holds every value of the type, so no number is ever cut short.
void AppendNumber(std::string& text, std::size_t value, std::size_t width) {
  // With a 64-bit size_t, digits10 is 19 while the largest value has 20 digits, hence the one
  // more.
  char digits[std::numeric_limits<std::size_t>::digits10 + 1];
  const char* const end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
  const auto count = static_cast<std::size_t>(end - digits);
  // The test keeps the unsigned subtraction from wrapping, as for index 100 at width 0; a colour
  // value of 7 at width 3 gets two blanks.
  if (count < width) text.append(width - count, ' ');
  text.append(digits, count);
}

}  // namespace

std::string GimpPalette(const ColorTable& colors, std::string_view name) {
  std::string text = "GIMP Palette\nName: ";
  // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and would
  // turn into spaces.
  for (const char c : name) text += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
  text += "\nColumns: 16\n#\n";
  for (std::size_t i = 0; i < colors.size(); ++i) {
    AppendNumber(text, RedOf(colors[i]), 3);
    text += ' ';
    AppendNumber(text, GreenOf(colors[i]), 3);
    text += ' ';
    AppendNumber(text, BlueOf(colors[i]), 3);
    text += "\tIndex ";
    AppendNumber(text, i, 0);
    text += '\n';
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
