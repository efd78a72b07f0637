// Writes the seed corpus of the fuzz target into the given folder (fuzz/corpus): one small input
// per kind of archive, hostile ones included, and one per injected fault.
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

#include "fuzz_input.h"
#include "fuzz_support.h"
#include "support/archive_builder.h"

namespace {

using sprite2bmp::fuzz::Bytes;
using sprite2bmp::fuzz::EncodeFuzzInput;
using sprite2bmp::fuzz::Fault;
using sprite2bmp::test_support::ArchiveImage;
using sprite2bmp::test_support::BuildArchive;

// Palettes long enough to give colours to the first entries only: short files keep seeds small
// and reach the readers' end-of-file paths.
const Bytes kShortPalette = {0, 1,    2, 3,    4, 5, 6, 7,    8, 9,    0, 0x10,
                             0, 0x20, 0, 0x30, 0, 0, 0, 0x40, 0, 0x50, 0, 0x60};

Bytes Repeat(const Bytes& unit, std::size_t times) {
  Bytes out;
  for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

void SaveArchive(const std::string& dir, const std::string& name, const Bytes& archive,
                 std::size_t archive_name = 0) {
  sprite2bmp::fuzz::SaveSeed(
      dir, name,
      EncodeFuzzInput(archive_name, Fault::kNone, 0, kShortPalette, kShortPalette, archive));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = sprite2bmp::fuzz::SeedFolder(argc, argv);
  if (dir.empty()) return 2;

  // Stored and run-length images with literal, skip and terminator items, clipped at the edges.
  const std::vector<ArchiveImage> mixed = {
      {1, 1, 3, 2, {1, 2, 3, 4, 5, 6}},
      {5, 0, 4, 2, {0x02, 1, 2, 0x00, 0x83, 0x82, 9, 10, 0xFF, 0x80, 0x80, 0x00}},
      {14, 6, 8, 4, {0x7F, 1, 2, 3, 0x00, 0x01, 7, 0xFF, 0x00, 0x00, 0x00}},
      {0, 0, 0, 0, {}},
      {0, 0, 0, 0, {0x01, 3, 0x00}},
  };
  SaveArchive(dir, "mixed", BuildArchive(16, 8, mixed), 1);
  SaveArchive(dir, "mixed_names", BuildArchive(7, 3, mixed), 2);
  SaveArchive(dir, "no_images", BuildArchive(4, 4, {}));
  SaveArchive(dir, "short_header", {0x00, 0x02, 0x05});
  SaveArchive(dir, "zero_side_frame", BuildArchive(0, 9, mixed), 3);

  // An index of ten entries that stops after the second.
  Bytes past_end = BuildArchive(6, 6, {{0, 0, 2, 2, {1, 2, 3, 4}}, {1, 1, 1, 1, {5}}});
  past_end[1] = 10;
  SaveArchive(dir, "index_past_end", past_end);

  // Offsets at and beyond 2 GiB, between ordinary images so the values kept from the last read
  // carry over.
  SaveArchive(dir, "huge_offsets",
              BuildArchive(8, 8,
                           {{0, 0, 2, 1, {0x01, 7, 0x00, 0x00}},
                            {0, 0, 2, 2, {}, 0x7FFFFFFF},
                            {0, 0, 2, 2, {}, 0x80000000},
                            {1, 1, 3, 3, {}, 0xFFFFFFFF},
                            {0, 0, 1, 1, {9}}}),
              4);

  // Many entries sharing the last byte of the file.
  std::vector<ArchiveImage> shared(60, ArchiveImage(0, 0, 3, 3, {}, 4 + 8 * 60));
  Bytes shared_archive = BuildArchive(4, 4, shared);
  shared_archive.push_back(0x81);
  SaveArchive(dir, "shared_byte", shared_archive, 5);

  // Run-length data whose rows never end before the file does.
  SaveArchive(dir, "no_terminator",
              BuildArchive(
                  32, 4, {{0, 0, 4, 4, Repeat({0x7F, 0x03}, 40)}, {2, 1, 4, 4, {}, 4 + 8 * 2 + 8}}),
              6);

  // The largest frame with rows of 127-pixel skips.
  Bytes skips = Repeat({0xFE, 0x81, 5}, 3);
  skips.push_back(0x00);
  SaveArchive(dir, "big_frame_skips", BuildArchive(255, 255, {{200, 250, 2, 3, Repeat(skips, 4)}}),
              7);

  // Data that starts inside the index, so index bytes are drawn as pixels.
  SaveArchive(dir, "data_in_index", BuildArchive(5, 5, {{0, 0, 9, 9, {}, 2}, {0, 0, 1, 2, {}, 0}}));

  // Full-length palettes, and each fault the target can inject.
  Bytes full_palette(2058);
  for (std::size_t i = 0; i < full_palette.size(); ++i)
    full_palette[i] = static_cast<std::uint8_t>(i * 7);
  const Bytes faults_archive = BuildArchive(3, 2, std::vector<ArchiveImage>(8, {0, 0, 1, 1, {4}}));
  sprite2bmp::fuzz::SaveSeed(
      dir, "full_palettes",
      EncodeFuzzInput(0, Fault::kNone, 0, full_palette, full_palette, BuildArchive(16, 8, mixed)));
  sprite2bmp::fuzz::SaveSeed(
      dir, "fault_create",
      EncodeFuzzInput(1, Fault::kRefuseCreate, 5, kShortPalette, kShortPalette, faults_archive));
  sprite2bmp::fuzz::SaveSeed(
      dir, "fault_disk_full_0",
      EncodeFuzzInput(2, Fault::kDiskFull, 10, kShortPalette, kShortPalette, faults_archive));
  sprite2bmp::fuzz::SaveSeed(dir, "fault_disk_full_5",
                             EncodeFuzzInput(0, Fault::kDiskFull, 5 * 78 + 20, kShortPalette,
                                             kShortPalette, faults_archive));
  sprite2bmp::fuzz::SaveSeed(
      dir, "fault_open",
      EncodeFuzzInput(3, Fault::kRefuseOpen, 1, kShortPalette, kShortPalette, faults_archive));

  // PNG files, the sheet and the animation, alone and with each fault that can stop them.
  auto with_form = [](Bytes input, sprite2bmp::fuzz::Form form) {
    input[0] = static_cast<std::uint8_t>(input[0] | static_cast<unsigned>(form) << 5);
    return input;
  };
  for (const auto& [form, name] : {std::pair{sprite2bmp::fuzz::Form::kPng, "png"},
                                   std::pair{sprite2bmp::fuzz::Form::kSheet, "sheet"},
                                   std::pair{sprite2bmp::fuzz::Form::kAnimation, "animation"}}) {
    const std::string prefix = std::string(name) + "_";
    sprite2bmp::fuzz::SaveSeed(dir, prefix + "mixed",
                               with_form(EncodeFuzzInput(0, Fault::kNone, 0, full_palette,
                                                         full_palette, BuildArchive(16, 8, mixed)),
                                         form));
    sprite2bmp::fuzz::SaveSeed(dir, prefix + "fault_create",
                               with_form(EncodeFuzzInput(1, Fault::kRefuseCreate, 5, kShortPalette,
                                                         kShortPalette, faults_archive),
                                         form));
    sprite2bmp::fuzz::SaveSeed(dir, prefix + "fault_disk_full",
                               with_form(EncodeFuzzInput(2, Fault::kDiskFull, 300, kShortPalette,
                                                         kShortPalette, faults_archive),
                                         form));
  }
  // The sheet's own choices in byte 1: some images twice as large on one sheet, all of them
  // three times as large on pages of 48 pixels, and pages stopped by a full disk.
  auto with_sheet = [&](Bytes input, unsigned choices) {
    input = with_form(std::move(input), sprite2bmp::fuzz::Form::kSheet);
    input[1] = static_cast<std::uint8_t>(input[1] | choices);
    return input;
  };
  sprite2bmp::fuzz::SaveSeed(dir, "sheet_some_scaled",
                             with_sheet(EncodeFuzzInput(0, Fault::kNone, 0x0A05, full_palette,
                                                        full_palette, BuildArchive(16, 8, mixed)),
                                        sprite2bmp::fuzz::kSomeImages | 0x10));
  sprite2bmp::fuzz::SaveSeed(dir, "sheet_pages_scaled",
                             with_sheet(EncodeFuzzInput(1, Fault::kNone, 45, full_palette,
                                                        full_palette, BuildArchive(16, 8, mixed)),
                                        sprite2bmp::fuzz::kPages | 0x20));
  sprite2bmp::fuzz::SaveSeed(dir, "sheet_pages_disk_full",
                             with_sheet(EncodeFuzzInput(2, Fault::kDiskFull, 300, kShortPalette,
                                                        kShortPalette, faults_archive),
                                        sprite2bmp::fuzz::kPages | 0x10));
  // Pictures of entries (bit 7 of byte 4): as files with a table of two magenta entries, as
  // scaled pages, and as files with a table without one.
  Bytes magenta_palette = full_palette;
  for (const std::size_t entry : {200, 250}) {
    magenta_palette[10 + 8 * entry + 1] = 0xFF;
    magenta_palette[10 + 8 * entry + 3] = 0x00;
    magenta_palette[10 + 8 * entry + 5] = 0xFF;
  }
  auto indexed = [](Bytes input) {
    input[4] = static_cast<std::uint8_t>(input[4] | 0x80);
    return input;
  };
  sprite2bmp::fuzz::SaveSeed(
      dir, "png_indexed",
      indexed(with_form(EncodeFuzzInput(0, Fault::kNone, 0, full_palette, magenta_palette,
                                        BuildArchive(16, 8, mixed)),
                        sprite2bmp::fuzz::Form::kPng)));
  sprite2bmp::fuzz::SaveSeed(
      dir, "sheet_indexed_pages",
      indexed(with_sheet(EncodeFuzzInput(1, Fault::kNone, 45, full_palette, magenta_palette,
                                         BuildArchive(16, 8, mixed)),
                         sprite2bmp::fuzz::kPages | 0x10)));
  sprite2bmp::fuzz::SaveSeed(
      dir, "png_indexed_no_magenta",
      indexed(with_form(EncodeFuzzInput(0, Fault::kNone, 0, full_palette, full_palette,
                                        BuildArchive(16, 8, mixed)),
                        sprite2bmp::fuzz::Form::kPng)));
  // The manifest runs without faults.
  sprite2bmp::fuzz::SaveSeed(dir, "manifest_mixed",
                             with_form(EncodeFuzzInput(0, Fault::kNone, 0, full_palette,
                                                       full_palette, BuildArchive(16, 8, mixed)),
                                       sprite2bmp::fuzz::Form::kManifest));
  return 0;
}
