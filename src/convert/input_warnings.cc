/*
 * Turns doubts about a conversion's inputs into ready sentences, and returns an empty list when
 * there are none. The first check needs only the names; the second works from sizes and an index
 * read beforehand, so nothing here opens a file.
 */
#include "convert/input_warnings.h"

#include <filesystem>

#include "archive/color_table.h"
#include "cli/failure_report.h"

namespace sprite2bmp {
namespace {

// Compares text only, without asking the disk: "p.pal" equals "./p.pal", but a relative and an
// absolute name of one file differ.
bool SameFile(const FileName& a, const FileName& b) {
  return std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
}

}  // namespace

std::vector<std::string> NameWarnings(const ConversionInputs& inputs) {
  // Missing arguments are empty names, and an empty archive would compare equal to an empty
  // palette.
  if (inputs.archive.empty()) return {};
  if (SameFile(inputs.archive, inputs.first_palette) ||
      SameFile(inputs.archive, inputs.second_palette)) {
    return {QuotedName(inputs.archive) + " is given both as the archive and as a palette"};
  }
  return {};
}

std::vector<std::string> InputWarnings(const ConversionInputs& inputs, const InputFacts& facts) {
  std::vector<std::string> warnings;
  const std::pair<const FileName&, std::int64_t> palettes[] = {
      {inputs.first_palette, facts.first_palette_size},
      {inputs.second_palette, facts.second_palette_size}};
  for (const auto& [name, size] : palettes) {
    if (size != PaletteReader::kFullFileSize) {
      warnings.push_back(std::string("palette ") + QuotedName(name) + " is " +
                         std::to_string(size) + " bytes long, not " +
                         std::to_string(PaletteReader::kFullFileSize));
    }
  }
  const ArchiveIndex& index = facts.index;
  if (index.IndexEnd() > facts.archive_size) {
    warnings.push_back(std::string("archive ") + QuotedName(inputs.archive) + ": the index of " +
                       std::to_string(index.image_count) + " images needs " +
                       std::to_string(index.IndexEnd()) + " bytes, but the file has " +
                       std::to_string(facts.archive_size));
  }
  std::size_t outside = 0;
  std::size_t first_outside = 0;
  // Counts down so that the last hit stored is the lowest number: with images 2 and 5 of 8
  // outside, 5 is stored, then 2. The test reads n before lowering it, so the body never sees a
  // wrapped value, even with no images.
  for (std::size_t n = index.image_count; n-- > 0;) {
    if (index.DataOutsideFile(n, facts.archive_size)) {
      ++outside;
      first_outside = n;
    }
  }
  if (outside > 0) {
    warnings.push_back(std::string("archive ") + QuotedName(inputs.archive) + ": " +
                       std::to_string(outside) + " of " + std::to_string(index.image_count) +
                       " images have data outside the file (the first is image " +
                       std::to_string(first_outside) + ")");
  }
  return warnings;
}

}  // namespace sprite2bmp
