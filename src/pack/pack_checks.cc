/*
 * Decides whether a pack run may start, and words what it did or why it failed. CheckPackInputs
 * goes from the cheapest questions to the contents: what kind of file each input is, whether the
 * archive can be written, its hard links, whether it reads as an archive, and last the palettes.
 * The first refusal ends the checks, so each step may rely on the ones before it. When a non-empty
 * archive is there, its size and frame facts are recorded in a ReplacedArchive, the record
 * PackedLine compares with the summary of the new one.
 */
#include "pack/pack_checks.h"

#include <vector>

#include "archive/archive_doubts.h"
#include "archive/archive_index.h"
#include "archive/color_table.h"
#include "engine/failure_report.h"
#include "io/file_stream.h"
#include "io/run_inputs.h"
#include "pack/frame_plan.h"

namespace sprite2bmp {
namespace {

// Why the file `file` of `size` bytes is no image archive; empty when it reads as one.
std::string NotAnArchive(FileStream& file, std::int64_t size, ArchiveIndex& index) {
  // `index` is filled whatever the answer, so the caller can take the image count and frame size
  // from it afterwards.
  index = ReadArchiveIndex(file);
  // A file of exactly a palette's size whose index would end beyond it gets the more telling
  // reason, which hints at swapped arguments. One of that size whose index fits still goes through
  // the general test below.
  if (size == PaletteReader::kFullFileSize && index.IndexEnd() > size) {
    return GroupedNumber(static_cast<std::uint64_t>(size)) + " bytes, the size of a palette file";
  }
  return WhyNotAnArchive(index, size, index.image_count);
}

}  // namespace

PackCheck CheckPackInputs(const PackInputs& inputs, FileSystem& fs) {
  PackCheck check;
  const std::string order = "the order is bmp2sprite ARCHIVE PALETTE1 PALETTE2";
  // Looked at before any is opened: opening a FIFO would wait for ever.
  std::vector<FileName> read = {inputs.first_palette, inputs.second_palette};
  // The order of this list carries meaning: the place of an entry later tells whether it is a
  // palette, a frame or the sheet.
  read.insert(read.end(), inputs.frames.begin(), inputs.frames.end());
  if (!inputs.sheet.empty()) read.push_back(inputs.sheet);
  for (const FileName& input : read) {
    const std::string text = InputKindText(input, InputKind(fs, input));
    if (!text.empty()) {
      check.refusal = text + "; nothing written";
      return check;
    }
  }
  const RunInputs run_inputs(&fs, read);
  const OutputObstacle obstacle = CheckOutput(fs, inputs.archive, run_inputs, true);
  // `obstacle.input` points into the names that `run_inputs` holds, so subtracting the first
  // name's address gives its place. With two frames and a sheet, places 0 and 1 are palettes, 2
  // and 3 frames (below 2 + 2), and 4 is the sheet.
  if (obstacle.kind == OutputObstacle::Kind::kInput) {
    // Told apart by place in `read`: palettes, then frames, then the sheet.
    const std::size_t at = static_cast<std::size_t>(obstacle.input - &run_inputs.Names()[0]);
    const char* what = at < 2                          ? "a palette"
                       : at < 2 + inputs.frames.size() ? "a frame"
                                                       : "the sheet";
    // The same file can be reached under another name; then both names are shown, as the user
    // could not otherwise see the clash.
    const bool same_name = SameFileName(*obstacle.input, inputs.archive);
    check.refusal = QuotedName(inputs.archive) +
                    (same_name ? std::string(" is given both as the archive and as ") + what
                               : " is given as the archive and, under the name " +
                                     QuotedName(*obstacle.input) + ", as " + what) +
                    "; nothing written (" + order + ")";
    return check;
  }
  if (obstacle.kind != OutputObstacle::Kind::kNone) {
    check.refusal = OutputObstacleText(inputs.archive, obstacle) + "; nothing written";
    return check;
  }
  const std::optional<FileFacts> facts = fs.Examine(inputs.archive, true);
  // The link count includes this name: a count of 2 means one other name, hence the subtraction
  // and the singular below.
  if (facts && facts->links > 1 && !inputs.break_links) {
    check.refusal = QuotedName(inputs.archive) + " has " + GroupedNumber(facts->links - 1) +
                    (facts->links == 2 ? " other name" : " other names") +
                    " (hard links), which would keep the old archive; nothing written "
                    "(--break-links replaces it under this name alone)";
    return check;
  }
  // Only an archive that is not there is a new one: one that exists but does not open (held,
  // unreadable) could be anything, and is not replaced unseen.
  if (!facts || facts->kind != FileFacts::Kind::kNone) {
    // Facts that could not be had also lead here, so a file of unknown state must open and read as
    // an archive before it may be replaced.
    auto opened = fs.OpenForReading(inputs.archive);
    if (!opened) {
      const std::string cause = fs.LastFailureCause();
      check.refusal = QuotedName(inputs.archive) + " exists but cannot be read" +
                      (cause.empty() ? std::string() : ": " + cause) +
                      "; nothing written (it is replaced only once read)";
      return check;
    }
    FileStream file(std::move(opened));
    const std::int64_t size = file.Size();
    ArchiveIndex index;
    const std::string why = size == 0 ? std::string() : NotAnArchive(file, size, index);
    if (!why.empty()) {
      check.refusal = QuotedName(inputs.archive) + " is not an image archive (" + why +
                      "); nothing written (" + order + "; to replace this file, remove it first)";
      return check;
    }
    // An empty file passes but is not recorded as replaced, so PackedLine, given this result,
    // calls the archive a new file.
    if (size > 0) {
      check.replaced =
          ReplacedArchive{size, index.image_count, index.frame_width, index.frame_height};
    }
  }
  for (const FileName* palette : {&inputs.first_palette, &inputs.second_palette}) {
    auto opened = fs.OpenForReading(*palette);
    if (!opened) continue;
    FileStream file(std::move(opened));
    const std::int64_t size = file.Size();
    ArchiveIndex index;
    if (size != PaletteReader::kFullFileSize) {
      check.refusal = "palette " + QuotedName(*palette) + " is " +
                      GroupedNumber(static_cast<std::uint64_t>(size)) +
                      " bytes long, not 2,058: no palette file; nothing written (" + order + ")";
      return check;
    }
    // The count must be above zero because palette bytes may happen to read as an archive without
    // images, which is no sign of a mix-up. The size is already known to be a palette's, so an
    // index that runs past the end also lets the palette pass.
    if (NotAnArchive(file, size, index).empty() && index.image_count > 0) {
      check.refusal = "palette " + QuotedName(*palette) + " reads as an image archive of " +
                      GroupedNumber(index.image_count) + " images; nothing written (" + order + ")";
      return check;
    }
  }
  return check;
}

std::string PackIoFailureMessage(const IoError& error, const PackInputs& inputs) {
  if (error.failure() != IoFailure::kOpenInput) return ReplaceFailureMessage(error);
  // Only an input that did not open gets this far. The failing name is compared with the palettes
  // first, and what is left is told apart by whether a sheet was given.
  const bool palette =
      error.name() == inputs.first_palette || error.name() == inputs.second_palette;
  // With --sheet, what else does not open is the sheet's description, picture or a page.
  return FailureMessage(error, palette                 ? "palette"
                               : !inputs.sheet.empty() ? "sheet file"
                                                       : "frame");
}

std::string MissingLine(const PackInputs& inputs, const PackSummary& summary) {
  const std::string frames =
      (summary.missing.size() == 1 ? "frame " : "frames ") + FrameRangesText(summary.missing);
  // Any choice but kKeep is worded as dropped, so this suits only a run that was told what to do
  // with missing frames.
  if (inputs.missing == MissingFrames::kKeep) {
    return "--keep-missing kept " + frames + " of " + QuotedName(inputs.archive) +
           (summary.missing.size() == 1 ? " as it was" : " as they were");
  }
  return "--drop-missing left out " + frames + " of " + QuotedName(inputs.archive);
}

std::string PackedLine(const FileName& archive, const PackSummary& summary,
                       const std::optional<ReplacedArchive>& replaced) {
  const auto frames = [](std::size_t count) {
    return GroupedNumber(count) + (count == 1 ? " frame" : " frames");
  };
  const auto size = [](int width, int height) {
    return " of " + std::to_string(width) + " x " + std::to_string(height);
  };
  std::string line = NameForReport(archive) + ": " + frames(summary.frames) +
                     size(summary.width, summary.height) + ", " + GroupedNumber(summary.bytes) +
                     " bytes";
  if (!replaced) return line + " (a new file)";
  line += " (was " + GroupedNumber(static_cast<std::uint64_t>(replaced->size)) + " bytes, " +
          frames(replaced->frames);
  // The parts add up. An archive of 10 frames of 32 x 32 replaced by 8 of 48 x 48 ends in "10
  // frames of 32 x 32: another frame size: 2 fewer now)"; with equal sizes the middle part is left
  // out.
  if (replaced->width != summary.width || replaced->height != summary.height) {
    line += size(replaced->width, replaced->height) + ": another frame size";
  }
  // The counts are unsigned, so the larger is found first and the smaller taken from it; equal
  // counts add nothing.
  if (replaced->frames > summary.frames) {
    line += ": " + GroupedNumber(replaced->frames - summary.frames) + " fewer now";
  } else if (replaced->frames < summary.frames) {
    line += ": " + GroupedNumber(summary.frames - replaced->frames) + " more now";
  }
  return line + ")";
}

}  // namespace sprite2bmp
