// Inputs that convert, but almost surely not as the user meant: a palette given as the archive,
// a file cut short. Found as data, a kind and its numbers, and worded here alone, for both the
// command line and the page. The warnings change nothing that is drawn or written.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_index.h"
#include "io/file_name.h"

namespace sprite2bmp {

/// The files of one conversion by name.
struct InputNames {
  FileName archive;
  FileName first_palette;
  FileName second_palette;
};

/// What the files of one conversion show once read, before anything is drawn.
struct InputFacts {
  std::int64_t first_palette_size = 0;
  std::int64_t second_palette_size = 0;
  const ArchiveFacts& archive;
};

/// Each kind with its numbers, in the order InputWarning::numbers holds them.
enum class WarningKind {
  kArchiveAlsoPalette,  // none
  kPaletteSize,         // the palette (1 or 2), its size
  kIndexPastEnd,        // the image count, where the index ends, the archive's size
  kDataOutsideFile,     // the images whose data lies outside the file, the image count, the first
  kNoPngFiles,          // the frame's width and height
};

struct InputWarning {
  WarningKind kind;
  std::array<std::int64_t, 3> numbers{};

  bool operator==(const InputWarning&) const = default;
};

/// What the names alone show, before any file is opened: the archive also named as a palette.
std::vector<InputWarning> WarningsAboutNames(const InputNames& names);

/// What the files show once read: a palette file that is not 2,058 bytes long, an index that
/// runs past the end of the archive, images whose data lies outside the archive (starts past its
/// end, or ends there by its length) and, when the output is a PNG file per image, a frame
/// without pixels, which gives none.
std::vector<InputWarning> WarningsAboutInputs(const InputFacts& facts, bool png_files);

/// The warning in words, naming the files as messages on standard error do.
std::string WarningText(const InputWarning& warning, const InputNames& names);

/// WarningText() of each.
std::vector<std::string> WarningTexts(const std::vector<InputWarning>& warnings,
                                      const InputNames& names);

}  // namespace sprite2bmp
