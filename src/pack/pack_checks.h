// What bmp2sprite makes sure of before it packs: that the file it replaces is an image archive
// and that the palettes are palette files, so that a mistaken order of the arguments costs no
// file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "io/file_system.h"
#include "io/io_error.h"
#include "pack/pack_run.h"

namespace sprite2bmp {

/// The archive that a run replaces, as it was.
struct ReplacedArchive {
  std::int64_t size = 0;
  std::size_t frames = 0;
  int width = 0;
  int height = 0;
};

/// What the checks found: a refusal in words (empty: none), and the archive that is there.
struct PackCheck {
  std::string refusal;
  std::optional<ReplacedArchive> replaced;
};

/// Refuses an archive named also as a palette, a palette that is not 2,058 bytes long or that
/// reads as an archive, and an existing ARCHIVE (but an empty file) that does not read as an
/// archive: its header and index inside the file, and every image's data. Files that do not
/// open are left to the run, which reports them.
PackCheck CheckPackInputs(const PackInputs& inputs, FileSystem& fs);

/// bmp2sprite's words for a failure of the file layer in a run over `inputs`: which input did
/// not open, or which write failed.
std::string PackIoFailureMessage(const IoError& error, const PackInputs& inputs);

/// What became of the frames no input gave: "--keep-missing kept frames 3-7 of 'walk.dat' as
/// they were" or "--drop-missing left out frames 3-7 of 'walk.dat'".
std::string MissingLine(const PackInputs& inputs, const PackSummary& summary);

/// The line that says what a run wrote: "walk.dat: 8 frames of 48 x 48, 5,641 bytes (was 5,896
/// bytes, 8 frames)".
std::string PackedLine(const FileName& archive, const PackSummary& summary,
                       const std::optional<ReplacedArchive>& replaced);

}  // namespace sprite2bmp
