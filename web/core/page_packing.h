// Edited frames dropped on the page, and frames painted in the workbench, packed back into the
// archive open in the page through bmp2sprite's checks and run (repack.h), the frames not given
// drawn as sprite2bmp writes them; then what the packing changed, read back from the packed
// archive entry by entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/json_value.h"
#include "image/frame.h"
#include "image/index_frame.h"
#include "page_archive.h"
#include "repack.h"

namespace sprite2bmp {

class PagePacking {
 public:
  explicit PagePacking(PageArchive& archive, std::uint8_t uncovered);

  /// Packs the archive with `dropped` in place of the frames of their numbers, as bmp2sprite
  /// would: {"status": its exit code, "messages": what it says, "changes": per dropped file what
  /// it changes (RepackResult), "changed_frames": ChangedFrames() of the frames given, "size":
  /// the packed archive's}. With status 0, Packed() holds the archive.
  std::string Pack(const std::vector<DroppedFile>& dropped, const RepackOptions& options);

  /// The archive the last Pack() made; empty when it refused.
  const Bytes& Packed() const { return packed_; }

  /// Image n's pixels that hold another entry in Packed() than in the archive, 1 each, 0 the
  /// others: what the packing changed, read back from the packed archive itself. Uncovered
  /// pixels hold the uncovered entry, as a covered magenta pixel does: the two look alike in
  /// every file written. Null without a packed archive or past the last image of either. Valid
  /// until the next call.
  const std::uint8_t* Diff(std::size_t n);

 private:
  // Of `frames`, in order, those whose entries the packed archive changes: [{"frame": n,
  // "pixels": how many}].
  JsonValue ChangedFrames(const std::set<std::size_t>& frames);
  // Marks in diff_ image n's pixels whose entry `packed` draws otherwise than the archive, 1
  // each; returns how many.
  std::int64_t EntriesChanged(ImageDrawer& packed, std::size_t n);
  // Whether the packed archive has the archive's frame size (and so can be compared).
  bool SameFrames(const ArchiveIndex& packed) const;

  PageArchive& archive_;
  Frame frame_;
  IndexFrame entries_;         // an image of the archive
  IndexFrame packed_entries_;  // the same image of the packed archive
  Bytes packed_;
  Bytes diff_;
};

}  // namespace sprite2bmp
