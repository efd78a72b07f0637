/*
 * Turns facts about a conversion's inputs into warnings, and warnings into sentences. Names are
 * compared by one function, sizes and index ranges by another; both give a kind with up to three
 * numbers. The wording reads those numbers back by position, so the order in which a kind's
 * numbers are pushed must match the order its message uses. File names are not kept in a warning
 * and have to be passed again for its text.
 */
#include "archive/input_warnings.h"

#include "archive/color_table.h"

namespace sprite2bmp {

std::vector<InputWarning> WarningsAboutNames(const InputNames& names) {
  // An archive name left empty, as CommandLine::Argument() gives for an absent operand, is not
  // compared with the palettes.
  if (names.archive.empty()) return {};
  if (SameFileName(names.archive, names.first_palette) ||
      SameFileName(names.archive, names.second_palette)) {
    return {{WarningKind::kArchiveAlsoPalette}};
  }
  return {};
}

std::vector<InputWarning> WarningsAboutInputs(const InputFacts& facts, bool png_files) {
  std::vector<InputWarning> warnings;
  const std::int64_t palette_sizes[] = {facts.first_palette_size, facts.second_palette_size};
  // Counts from 1 because the number goes into the warning, where WarningText() takes 1 for the
  // first palette and anything else for the second.
  for (int palette = 1; palette <= 2; ++palette) {
    const std::int64_t size = palette_sizes[palette - 1];
    if (size != PaletteReader::kFullFileSize) {
      warnings.push_back({WarningKind::kPaletteSize, {palette, size}});
    }
  }
  const ArchiveFacts& archive = facts.archive;
  const ArchiveIndex& index = archive.index;
  if (archive.IndexPastEnd()) {
    warnings.push_back(
        {WarningKind::kIndexPastEnd, {index.image_count, index.IndexEnd(), archive.archive_size}});
  }
  std::int64_t outside = 0;
  std::int64_t first_outside = 0;
  // Runs downwards so that the last assignment leaves the lowest image: with images 3 and 7
  // outside, the result is 2 outside, the first being 3. The test comes before the decrement, so
  // zero images end the loop at once.
  for (std::size_t n = index.image_count; n-- > 0;) {
    if (archive.DataOutsideFile(n)) {
      ++outside;
      first_outside = static_cast<std::int64_t>(n);
    }
  }
  if (outside > 0) {
    warnings.push_back(
        {WarningKind::kDataOutsideFile, {outside, index.image_count, first_outside}});
  }
  // An archive without images would give no PNG files anyway, so its frame is not blamed.
  if (png_files && index.image_count > 0 && !index.FrameHasPixels()) {
    warnings.push_back({WarningKind::kNoPngFiles, {index.frame_width, index.frame_height}});
  }
  return warnings;
}

std::string WarningText(const InputWarning& warning, const InputNames& names) {
  const auto number = [&](std::size_t i) { return std::to_string(warning.numbers[i]); };
  const std::string archive = QuotedName(names.archive);
  switch (warning.kind) {
    case WarningKind::kArchiveAlsoPalette:
      return archive + " is given both as the archive and as a palette";
    case WarningKind::kPaletteSize:
      return "palette " +
             QuotedName(warning.numbers[0] == 1 ? names.first_palette : names.second_palette) +
             " is " + number(1) + " bytes long, not " +
             std::to_string(PaletteReader::kFullFileSize);
    case WarningKind::kIndexPastEnd:
      return "archive " + archive + ": the index of " + number(0) + " images needs " + number(1) +
             " bytes, but the file has " + number(2);
    case WarningKind::kDataOutsideFile:
      return "archive " + archive + ": " + number(0) + " of " + number(1) +
             " images have data outside the file (the first is image " + number(2) + ")";
    case WarningKind::kNoPngFiles:
      return archive + ": its frame of " + number(0) + " x " + number(1) +
             " pixels has none, and a PNG file cannot be empty: no PNG files";
  }
  // Reached only by a value that is none of the enumerators, since every case returns.
  return {};
}

std::vector<std::string> WarningTexts(const std::vector<InputWarning>& warnings,
                                      const InputNames& names) {
  std::vector<std::string> texts;
  for (const InputWarning& warning : warnings) texts.push_back(WarningText(warning, names));
  return texts;
}

}  // namespace sprite2bmp
