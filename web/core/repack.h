// The way back in the page: edited frames, or an edited sprite sheet, dropped on an open archive
// are packed by bmp2sprite's own checks and run, over files held in memory. The frames not
// dropped are the archive's own, as sprite2bmp writes them (STEM_N.bmp), made when the run asks
// for them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "archive/input_warnings.h"
#include "engine/json_value.h"
#include "io/file_name.h"
#include "io/file_system.h"

namespace sprite2bmp {

/// A read-only file whose bytes others own too: the archive, which the session decodes and a
/// packing run reads, without a copy.
class SharedFile final : public File {
 public:
  explicit SharedFile(std::shared_ptr<const std::vector<std::uint8_t>> bytes)
      : bytes_(std::move(bytes)) {}

  std::size_t ReadAt(std::int64_t offset, std::uint8_t* out, std::size_t count) override {
    const auto size = static_cast<std::int64_t>(bytes_->size());
    if (offset < 0 || offset >= size) return 0;
    const std::size_t take = std::min(count, static_cast<std::size_t>(size - offset));
    std::memcpy(out, bytes_->data() + offset, take);
    return take;
  }
  std::int64_t Size() override { return static_cast<std::int64_t>(bytes_->size()); }
  std::size_t Write(const std::uint8_t*, std::size_t) override { return 0; }
  bool Close() override { return true; }

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
};

/// The archive open in the page.
struct RepackSource {
  InputNames names;
  std::vector<std::uint8_t> first_palette;
  std::vector<std::uint8_t> second_palette;
  std::shared_ptr<const std::vector<std::uint8_t>> archive;
  std::size_t image_count = 0;
  /// Image n as the BMP file sprite2bmp writes for it; valid until the next call.
  std::function<std::span<const std::uint8_t>(std::size_t)> frame_file;
};

/// A file dropped on the page, under its name.
struct DroppedFile {
  FileName name;
  std::vector<std::uint8_t> bytes;
};

struct RepackResult {
  /// bmp2sprite's exit code: 0 packed, 1 refused.
  int status = 1;
  /// What bmp2sprite says on standard error, each line without the program's name.
  std::vector<std::string> messages;
  /// Per dropped file, in the order given: {"name", "frame": its number or null when the name
  /// is none of this archive's frame names, then one of "changed": pixels that differ from the
  /// archive's frame, "added": true for a frame after the last, "size": [width, height] when it
  /// differs from the frame's, "unreadable": why it is no frame}. With a sheet, once packed:
  /// the sheet's frames that differ from the archive's, named as its entries, then each dropped
  /// file that the run did not read, {"name", "frame": null, "unused": true}.
  JsonValue changes;
  /// The packed archive when status is 0.
  std::vector<std::uint8_t> archive;
};

/// bmp2sprite's options that the page offers: --nearest, and --alpha-threshold when not
/// negative.
struct RepackOptions {
  bool nearest = false;
  int alpha_threshold = -1;
};

/// Packs the archive's frames with the dropped ones in their places, as
/// `bmp2sprite ARCHIVE PALETTE1 PALETTE2` would in a folder holding what sprite2bmp wrote for the
/// archive, with each dropped file in place of the frame of its number. When a .json file is
/// among them, packs as `bmp2sprite --sheet STEM.json ARCHIVE PALETTE1 PALETTE2` instead, STEM.json
/// the first by name (a sheet of pages: STEM-0.json), its pictures among the dropped files.
/// Refuses, packing nothing, when files were dropped and none is a frame of the archive or a sheet.
RepackResult Repack(const RepackSource& source, const std::vector<DroppedFile>& dropped,
                    const RepackOptions& options = {});

}  // namespace sprite2bmp
