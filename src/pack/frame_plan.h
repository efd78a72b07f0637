// Where each image of a packed archive comes from, settled before any frame is read, so that a
// run that would lose or reorder frames refuses before it has written anything.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "io/file_name.h"
#include "io/file_system.h"

namespace sprite2bmp {

struct PackInputs;

/// What a run does with images of the archive that no input gives.
enum class MissingFrames {
  kRefuse,  // refuse the run, naming them
  kKeep,    // keep them as the archive has them
  kDrop,    // leave them out: the frames there are follow one another
};

/// One image of the archive a run writes.
struct FrameSource {
  enum class Kind {
    kListed,    // PackInputs::frames[`number`], named on the command line
    kNumbered,  // STEM_`number`.bmp, or STEM_`number`.png where no such BMP exists
    kArchive,   // image `number` of the archive being replaced, as sprite2bmp draws it
    kSheet,     // the sheet's frame `number`, counted in image order
  };
  Kind kind = Kind::kNumbered;
  std::size_t number = 0;
};

struct FramePlan {
  std::vector<FrameSource> images;  // in image order
  /// Images of the archive that no input gave, ascending: kept with MissingFrames::kKeep, left
  /// out with MissingFrames::kDrop.
  std::vector<std::size_t> missing;
};

/// The plan for `inputs` over an archive that has `archive_images` images now (0: none yet)
/// and, with a sheet, `sheet_frames` frames on it. Without FRAME files or a sheet the files are
/// found by listing the folder (or, where it cannot be listed, by trying numbers), so that a
/// frame after a gap of any length is seen. Throws PackError, naming what it saw and what to
/// type instead, where frames would be lost without MissingFrames, and where FRAME files named
/// STEM_N are given in an order their numbers contradict.
FramePlan PlanFrames(const PackInputs& inputs, FileSystem& fs, std::size_t archive_images,
                     std::size_t sheet_frames);

/// Ascending image numbers as ranges, the first few of them: "3, 5 and 100-109",
/// "0-4, 6, 8, 10, 12, 14, ... (30 frames)".
std::string FrameRangesText(const std::vector<std::size_t>& numbers);

}  // namespace sprite2bmp
