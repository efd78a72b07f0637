// Packing frames into an archive: the way back from the files the converter writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/pack_error.h"
#include "image/frame_reader.h"
#include "io/file_name.h"
#include "io/file_system.h"
#include "pack/frame_plan.h"
#include "sheet/sheet_layout.h"

namespace sprite2bmp {

/// What one packing run reads and writes.
struct PackInputs {
  FileName archive;
  FileName first_palette;
  FileName second_palette;
  /// The frames in image order; when empty, the files the converter writes for `archive`
  /// (OutputNames): STEM_0.bmp, STEM_1.bmp, ... (STEM_N.png where no BMP of that number
  /// exists), every one there is, by number.
  std::vector<FileName> frames;
  /// Takes `frames` in the order given even where their names (STEM_N) number them otherwise.
  bool by_position = false;
  /// What becomes of images of the archive that the frames do not reach (see PlanFrames()).
  MissingFrames missing = MissingFrames::kRefuse;
  /// Where those files are looked for; empty: beside the archive.
  FileName input_folder;
  /// When not empty, with no `frames`: only the frames of these image numbers (ascending, each
  /// below the archive's count) come from files; every other one is the archive's own, drawn as
  /// sprite2bmp draws it, and the archive keeps its number of images.
  std::vector<std::size_t> chosen_frames;
  /// When given, the frames are those that this sprite sheet's description (JSON hash, as
  /// sprite2bmp --sheet writes it) places on its picture; see LoadSheet().
  FileName sheet;
  /// The most pixels a sheet's picture may have (lower in the fuzz target, to bound its memory).
  std::uint64_t max_sheet_pixels = kMaxSheetPixels;
  /// An archive with other names (hard links) is replaced under this name alone, the others
  /// keeping the old file; without it, such an archive is refused.
  bool break_links = false;
  /// A colour that no palette entry has takes the nearest entry instead of failing the run.
  bool nearest = false;
  /// Refuse, instead of only reporting, what `nearest` changed when NearestChange::Large().
  bool strict = false;
  /// Alpha below it makes a pixel uncovered, at or above it opaque; kNoAlphaThreshold: 0
  /// uncovered, 255 opaque, and a frame with any alpha between refused.
  int alpha_threshold = kNoAlphaThreshold;
  /// Threads that decode, match and encode frames; 0: one per usable processor.
  std::size_t processors = 0;
  /// Bytes of packed image data kept in memory; the rest waits in a scratch file beside the
  /// archive (FileSystem::CreateScratch(); in memory too where there is none) until the archive
  /// is written, so that memory does not grow with the archive.
  std::size_t held_data = std::size_t{8} << 20;
};

/// What `nearest` changed in one frame.
struct NearestChange {
  /// The largest distance that still counts as near; the RGB distance runs from 0 to 441.
  static constexpr int kFarDistance = 64;

  std::string frame;  // its name, as reports show it
  std::size_t changed = 0;
  std::size_t covered = 0;   // the pixels that are not uncovered
  int largest_distance = 0;  // the RGB distance, rounded down
  /// A fifth or more of the covered pixels changed, or a colour kFarDistance or more from every
  /// entry: more likely wrong palettes than a few stray colours.
  bool Large() const {
    return changed > 0 && (changed * 5 >= covered || largest_distance >= kFarDistance);
  }
  /// "walk_3.bmp: --nearest changed 12 of 2,304 covered pixels, by a distance of up to 9",
  /// followed where Large() by why that looks like the wrong palettes; "would change" where
  /// nothing was written.
  std::string Text(bool written = true) const;
};

struct PackSummary {
  std::size_t frames = 0;
  int width = 0;  // the frame size
  int height = 0;
  std::uint64_t bytes = 0;  // the archive's size
  /// Pixels whose colour `nearest` changed.
  std::size_t changed_pixels = 0;
  /// The frames in which `nearest` changed pixels, in order.
  std::vector<NearestChange> nearest_changes;
  /// The images of the old archive that no input gave: kept or left out, as `missing` says.
  std::vector<std::size_t> missing;
};

/// Reads the first palette, then the second, then (with `sheet`, the sheet's files, see
/// LoadSheet()) the archive's index and plans the frames (PlanFrames()), then every frame in
/// order, and only then writes the archive: to a temporary file
/// beside it, renamed over it once complete. The image data beyond `held_data` waits in a
/// scratch file, which is gone when the run ends. A file that does
/// not open or write throws IoError, any other fault PackError (among them a frame with
/// half-transparent pixels and no alpha threshold, colours that no entry has, named for every
/// frame at once, an empty frame file among frames of pixels, with `nearest` changes that the
/// palettes in the other order would not need, and with `strict` a large NearestChange);
/// either leaves the archive as it was, without a temporary file.
PackSummary PackArchive(const PackInputs& inputs, FileSystem& fs);

}  // namespace sprite2bmp
