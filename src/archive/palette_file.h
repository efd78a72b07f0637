// The colour table as a palette file that picture editors load: a GIMP palette (.gpl) or an
// Adobe colour table (.act).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/color_table.h"
#include "io/file_name.h"

namespace sprite2bmp {

enum class PaletteFileKind { kGimp, kAdobe };

/// The kind that `name`'s extension asks for (".gpl" or ".act", in any case); none for others.
std::optional<PaletteFileKind> PaletteFileKindOf(const FileName& name);

/// "GIMP Palette", "Name: NAME", "Columns: 16", a comment line, then one line per entry in
/// index order: red, green and blue in columns of three, a tab and "Index N". Line breaks and
/// other control characters in `name` become spaces.
std::string GimpPalette(const ColorTable& colors, std::string_view name);

/// 256 triples of red, green and blue bytes in index order: 768 bytes.
std::vector<std::uint8_t> AdobeColorTable(const ColorTable& colors);

/// The file of `kind`; a GIMP palette is named after `name`'s last part without its extension.
std::vector<std::uint8_t> PaletteFileBytes(const ColorTable& colors, PaletteFileKind kind,
                                           const FileName& name);

}  // namespace sprite2bmp
