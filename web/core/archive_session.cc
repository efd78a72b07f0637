// The page's entry to the core: an archive and its two palettes held in memory, with any image
// decoded on request into RGBA pixels. Exported as plain C functions for the page's worker.
//
// The decoder carries byte holders from one image to the next, so image n decodes exactly only
// from the state the images before it left. A first pass parses images without drawing and keeps
// a copy of the decoder every kCheckpointEvery images; any image is then at most that many parses
// away, and memory stays small however many images the index claims.
//
// The sprite sheet is laid out here as the command line lays it out: every image is decoded in
// order once to measure its visible box, then LayOutSheet() places the boxes. The page draws the
// trimmed images onto the sheet itself, so that no second copy of a sheet of up to 1 GiB is made.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "archive/archive_index.h"
#include "archive/color_table.h"
#include "archive/pixel_decoder.h"
#include "image/bmp_layout.h"
#include "image/color.h"
#include "image/frame.h"
#include "image/sheet_layout.h"
#include "io/file_stream.h"
#include "io/memory_file.h"

namespace sprite2bmp {
namespace {

constexpr std::size_t kCheckpointEvery = 64;
constexpr std::int64_t kIndexStart = 4;
constexpr std::int64_t kIndexEntrySize = 8;

// What the page shows about the index and warns about; one int32 each, in this order.
enum Fact : std::size_t {
  kImageCount,
  kFrameWidth,
  kFrameHeight,
  kArchiveSize,
  kIndexEnd,           // where the index ends; past kArchiveSize when the file is cut short
  kImagesOutside,      // images whose data starts outside the file
  kFirstImageOutside,  // -1 when none
  kFirstPaletteSize,
  kSecondPaletteSize,
  kPaletteSize,     // the size of a whole palette file
  kSheetMaxPixels,  // the most pixels a sprite sheet may have
  kFactCount
};

// Per image: x, y, width, height, data offset, data length, 1 when stored.
constexpr std::size_t kEntryFields = 7;

// The sheet's layout: its width and height, then per image its visible box in the frame and its
// place on the sheet, x, y, width and height each.
constexpr std::size_t kSheetFields = 8;

using Bytes = std::vector<std::uint8_t>;

// The colour table as the command line reads it from the two files.
ColorTable ReadColors(const Bytes& first, const Bytes& second) {
  PaletteReader reader;
  FileStream first_file(std::make_unique<MemoryFile>(first));
  reader.ReadFirstHalf(first_file);
  FileStream second_file(std::make_unique<MemoryFile>(second));
  reader.ReadSecondHalf(second_file);
  return reader.Table();
}

class ArchiveSession {
 public:
  ArchiveSession(const Bytes& first_palette, const Bytes& second_palette, Bytes archive)
      : start_(ReadColors(first_palette, second_palette)),
        scanner_(start_),
        cursor_(start_),
        archive_(std::make_unique<MemoryFile>(std::move(archive))),
        index_(ReadArchiveIndex(archive_)) {
    frame_.SetFillColor(kBackground);
    facts_[kImageCount] = index_.image_count;
    facts_[kFrameWidth] = index_.frame_width;
    facts_[kFrameHeight] = index_.frame_height;
    facts_[kArchiveSize] = static_cast<std::int32_t>(archive_.Size());
    facts_[kIndexEnd] =
        static_cast<std::int32_t>(kIndexStart + kIndexEntrySize * index_.image_count);
    facts_[kFirstImageOutside] = -1;
    facts_[kFirstPaletteSize] = static_cast<std::int32_t>(first_palette.size());
    facts_[kSecondPaletteSize] = static_cast<std::int32_t>(second_palette.size());
    facts_[kPaletteSize] = static_cast<std::int32_t>(PaletteReader::kFullFileSize);
    facts_[kSheetMaxPixels] = static_cast<std::int32_t>(kMaxSheetPixels);

    entries_.reserve(kEntryFields * index_.image_count);
    for (std::size_t n = 0; n < index_.image_count; ++n) {
      const ImageEntry& entry = index_.entries[n];
      const std::int32_t length = index_.DataLength(n);
      const bool stored = IsStored(entry, length);
      entries_.insert(entries_.end(), {entry.x, entry.y, entry.width, entry.height,
                                       entry.data_offset, length, stored ? 1 : 0});
      const bool nothing_to_read = stored && length == 0;
      if (!nothing_to_read && (entry.data_offset < 0 || entry.data_offset >= archive_.Size())) {
        if (facts_[kImagesOutside]++ == 0) {
          facts_[kFirstImageOutside] = static_cast<std::int32_t>(n);
        }
      }
    }
  }

  const std::int32_t* Facts() const { return facts_.data(); }
  const std::int32_t* Entries() const { return entries_.data(); }

  /// Parses on until `count` images (at most all) have been passed once; returns how many have.
  std::size_t Scan(std::size_t count) {
    count = std::min<std::size_t>(count, index_.image_count);
    while (scanned_ < count) ScanOne(nothing_);
    return scanned_;
  }

  /// Image n's pixels, row by row from the top, 4 bytes each: red, green, blue and an alpha of
  /// 0 where the colour is the background. Valid until the next call.
  const std::uint8_t* Decode(std::size_t n) {
    if (n >= index_.image_count) return nullptr;
    Draw(n);
    return ToRgba();
  }

  /// Decodes on in image order until `count` images (at most all) have their visible box
  /// measured for the sheet; returns how many have.
  std::size_t MeasureSheet(std::size_t count) {
    count = std::min<std::size_t>(count, index_.image_count);
    visible_.resize(index_.image_count);
    for (; measured_ < count; ++measured_) {
      Draw(measured_);
      visible_[measured_] = frame_.VisibleBox(kBackground);
    }
    return measured_;
  }

  /// The sheet's layout (kSheetFields), once every image is measured; null before.
  const std::int32_t* Sheet() {
    if (measured_ < index_.image_count) return nullptr;
    if (sheet_.empty()) {
      const SheetLayout layout = LayOutSheet(visible_);
      sheet_ = {layout.width, layout.height};
      sheet_.reserve(2 + kSheetFields * visible_.size());
      for (std::size_t n = 0; n < visible_.size(); ++n) {
        for (const PixelBox& box : {visible_[n], layout.places[n]}) {
          sheet_.insert(sheet_.end(), {box.left, box.top, box.Width(), box.Height()});
        }
      }
    }
    return sheet_.data();
  }

 private:
  // Decodes image n into frame_, exactly as a run through every image before it would.
  void Draw(std::size_t n) {
    if (n >= scanned_) {
      Scan(n);
      ScanOne(frame_);
    } else {
      // Start from the later of the checkpoint before n and where the last decode stopped.
      const std::size_t checkpoint = n / kCheckpointEvery;
      if (cursor_image_ > n || cursor_image_ < checkpoint * kCheckpointEvery) {
        cursor_ = checkpoints_[checkpoint];
        cursor_image_ = checkpoint * kCheckpointEvery;
      }
      while (cursor_image_ < n) Step(cursor_, cursor_image_++, nothing_);
      Step(cursor_, n, frame_);
      cursor_image_ = n + 1;
    }
  }

  void ScanOne(Frame& target) {
    if (scanned_ % kCheckpointEvery == 0 && checkpoints_.size() * kCheckpointEvery == scanned_) {
      checkpoints_.push_back(scanner_);
    }
    Step(scanner_, scanned_, target);
    ++scanned_;
  }

  // Decodes image n with `decoder` into `target`; the empty frame only parses.
  void Step(PixelDecoder& decoder, std::size_t n, Frame& target) {
    const ImageEntry& entry = index_.entries[n];
    // Offsets of 2 GiB and more lie past the end of any archive we can hold.
    archive_.Seek(entry.data_offset >= 0 ? entry.data_offset : archive_.Size());
    if (&target == &frame_) {
      frame_.SetSize(index_.frame_width, index_.frame_height);
      frame_.Fill();
    }
    decoder.Decode(entry, index_.DataLength(n), archive_, target);
  }

  const std::uint8_t* ToRgba() {
    const std::size_t width = static_cast<std::size_t>(frame_.Width());
    const std::size_t height = static_cast<std::size_t>(frame_.Height());
    rgba_.resize(width * height * 4);
    std::uint8_t* out = rgba_.data();
    for (std::size_t y = 0; y < height; ++y) {
      const std::uint8_t* in = frame_.Row(static_cast<int>(y));
      for (std::size_t x = 0; x < width; ++x, in += kBmpBytesPerPixel, out += 4) {
        const Color color = PixelAt(in);
        out[0] = RedOf(color);
        out[1] = GreenOf(color);
        out[2] = BlueOf(color);
        out[3] = color == kBackground ? 0 : 255;
      }
    }
    return rgba_.data();
  }

  PixelDecoder start_;    // as the first image finds it
  PixelDecoder scanner_;  // before image scanned_
  PixelDecoder cursor_;   // before image cursor_image_
  FileStream archive_;
  ArchiveIndex index_;
  std::array<std::int32_t, kFactCount> facts_{};
  std::vector<std::int32_t> entries_;
  std::vector<PixelDecoder> checkpoints_;  // [k]: before image k x kCheckpointEvery
  std::size_t scanned_ = 0;
  std::size_t cursor_image_ = 0;
  Frame frame_;
  Frame nothing_;  // 0 x 0: decoding into it draws nothing
  std::vector<std::uint8_t> rgba_;
  std::vector<PixelBox> visible_;  // per image, once measured for the sheet
  std::size_t measured_ = 0;
  std::vector<std::int32_t> sheet_;
};

// The files handed over from JavaScript before s2b_open().
std::array<Bytes, 3> pending;

}  // namespace
}  // namespace sprite2bmp

using sprite2bmp::ArchiveSession;

extern "C" {

/// Room for input `which` (0: first palette, 1: second palette, 2: archive) of `size` bytes.
EMSCRIPTEN_KEEPALIVE std::uint8_t* s2b_input(int which, std::size_t size) {
  auto& bytes = sprite2bmp::pending.at(static_cast<std::size_t>(which));
  bytes.assign(size, 0);
  return bytes.data();
}

/// Opens the session over the three inputs, which it takes.
EMSCRIPTEN_KEEPALIVE ArchiveSession* s2b_open() {
  auto& [first, second, archive] = sprite2bmp::pending;
  auto* session = new ArchiveSession(first, second, std::move(archive));
  first.clear();
  second.clear();
  return session;
}

EMSCRIPTEN_KEEPALIVE void s2b_close(ArchiveSession* session) { delete session; }

EMSCRIPTEN_KEEPALIVE const std::int32_t* s2b_facts(ArchiveSession* session) {
  return session->Facts();
}

EMSCRIPTEN_KEEPALIVE const std::int32_t* s2b_entries(ArchiveSession* session) {
  return session->Entries();
}

EMSCRIPTEN_KEEPALIVE std::size_t s2b_scan(ArchiveSession* session, std::size_t count) {
  return session->Scan(count);
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* s2b_decode(ArchiveSession* session, std::size_t n) {
  return session->Decode(n);
}

EMSCRIPTEN_KEEPALIVE std::size_t s2b_sheet_measure(ArchiveSession* session, std::size_t count) {
  return session->MeasureSheet(count);
}

EMSCRIPTEN_KEEPALIVE const std::int32_t* s2b_sheet(ArchiveSession* session) {
  return session->Sheet();
}

}  // extern "C"
