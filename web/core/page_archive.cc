/*
 * Draws images of an archive in memory with two decoders that share one stream. The scanner only
 * goes forward and takes each image the first time it is passed, leaving a copy of itself at every
 * 64th. The cursor serves images already passed, going on from where it stopped or restarting from
 * such a copy.
 */
#include "page_archive.h"

#include <numeric>
#include <utility>

#include "cli/frame_list.h"
#include "engine/output_name.h"
#include "image/pixel_scale.h"
#include "repack.h"

namespace sprite2bmp {

// Members are initialised in the order the class declares them, and these depend on it: the
// palettes read palette_bytes_, the stream reads archive_bytes_, and the facts read the stream.
PageArchive::PageArchive(InputNames names, std::array<Bytes, 2> palettes, Bytes archive)
    : names_(std::move(names)),
      palette_bytes_(std::move(palettes)),
      palettes_(ReadPalettes(
          [&](int which) { return InMemory(palette_bytes_[static_cast<std::size_t>(which)]); })),
      start_(palettes_.colors),
      scanner_(start_),
      cursor_(start_),
      archive_bytes_(std::make_shared<const Bytes>(std::move(archive))),
      archive_(FileStream(std::make_unique<SharedFile>(archive_bytes_))),
      facts_(ReadArchiveFacts(archive_)) {}

std::size_t PageArchive::Scan(std::size_t count) {
  count = std::min<std::size_t>(count, Index().image_count);
  while (scanned_ < count) ScanOne();
  return scanned_;
}

void PageArchive::Draw(std::size_t n, Frame& frame) { DrawInto(n, frame); }

void PageArchive::Draw(std::size_t n, IndexFrame& entries) { DrawInto(n, entries); }

template <typename Picture>
void PageArchive::DrawInto(std::size_t n, Picture& picture) {
  const ArchiveIndex& index = Index();
  if (n >= scanned_) {
    Scan(n);
    // ScanOne is bypassed for the image drawn here, so its checkpoint is kept by hand. Were image
    // 64 missed, the size test would turn down every later checkpoint too.
    KeepCheckpoint();
    DrawImage(index, scanned_++, archive_, scanner_, picture);
    return;
  }
  // Start from the later of the checkpoint before n and where the last decode stopped.
  const std::size_t checkpoint = n / kCheckpointEvery;
  // For n = 130 the checkpoint is image 128: a cursor at 129 goes on, one at 100 or 131 restarts
  // from 128.
  if (cursor_image_ > n || cursor_image_ < checkpoint * kCheckpointEvery) {
    cursor_ = checkpoints_[checkpoint];
    cursor_image_ = checkpoint * kCheckpointEvery;
  }
  while (cursor_image_ < n) PassImage(index, cursor_image_++, archive_, cursor_);
  DrawImage(index, n, archive_, cursor_, picture);
  cursor_image_ = n + 1;
}

void PageArchive::ScanOne() {
  KeepCheckpoint();
  PassImage(Index(), scanned_++, archive_, scanner_);
}

void PageArchive::KeepCheckpoint() {
  // Entries must come without gap or repeat, since entry k is taken as the decoder before image 64
  // x k.
  if (scanned_ % kCheckpointEvery == 0 && checkpoints_.size() * kCheckpointEvery == scanned_) {
    checkpoints_.push_back(scanner_);
  }
}

std::optional<std::vector<std::size_t>> PageArchive::Chosen(const std::string& text, int scale,
                                                            std::string& error) const {
  const std::size_t count = Index().image_count;
  std::optional<std::vector<std::size_t>> chosen;
  if (text.empty()) {  // no --frames
    chosen.emplace(count);
    std::iota(chosen->begin(), chosen->end(), std::size_t{0});
  } else if (const std::optional<FrameList> list = FrameList::Parse(text, error); !list) {
    error = "--frames: " + error;
  } else if (const std::string past = list->PastTheEnd(count, QuotedName(names_.archive));
             !past.empty()) {
    error = "--frames: " + past + "; nothing written";
  } else {
    chosen = list->Chosen(count);
  }
  // The scale is looked at only once a list is accepted, so when both are wrong the error speaks
  // of the list.
  if (chosen && !ScaleRefusal(scale).empty()) {
    error = ScaleRefusal(scale);
    chosen.reset();
  }
  return chosen;
}

}  // namespace sprite2bmp
