// Where a pack run's frames come from: one reader for each kind of FrameSource that a plan
// names, each filling a pipeline slot with one frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/archive_encoder.h"
#include "archive/color_matcher.h"
#include "archive/color_table.h"
#include "archive/pixel_decoder.h"
#include "engine/output_name.h"
#include "image/frame.h"
#include "image/frame_pixels.h"
#include "image/frame_reader.h"
#include "image/index_frame.h"
#include "io/file_name.h"
#include "io/file_stream.h"
#include "io/file_system.h"
#include "pack/frame_plan.h"
#include "pack/pack_run.h"
#include "sheet/sheet_files.h"

namespace sprite2bmp {

/// One frame in a slot of the pipeline: its file as read, then what decoding, matching and
/// encoding it gave, and the buffers that the slot reuses from one frame to the next.
struct FrameSlot {
  FileName name;
  std::vector<std::uint8_t> bytes;
  std::optional<std::string> format_error;
  int width = 0;
  int height = 0;
  HalfTransparentPixels half_transparent;
  std::optional<UnmatchedPixel> unmatched;
  std::size_t unmatched_pixels = 0;  // with `unmatched`: the pixels whose colour no entry has
  std::size_t swapped_misses = 0;    // with --nearest: those no entry has with the palettes swapped
  IndexingResult indexing;
  ImageEntry entry{};
  std::vector<std::uint8_t> data;
  FramePixels pixels;
  IndexFrame indexed;
  bool cut = false;  // `pixels` cut from a sheet already, instead of `bytes` to decode
};

/// Fills a slot with frame `number` of its source, as FrameSource::number counts them. Throws
/// IoError for a file that does not open, PackError for a frame that must not be packed.
class FrameReader {
 public:
  virtual ~FrameReader() = default;
  virtual void Read(std::size_t number, FrameSlot& slot) = 0;
};

/// The FRAME files named on the command line (PackInputs::frames).
class ListedFrames final : public FrameReader {
 public:
  ListedFrames(FileSystem& fs, const std::vector<FileName>& frames) : fs_(fs), frames_(frames) {}
  void Read(std::size_t number, FrameSlot& slot) override;

 private:
  FileSystem& fs_;
  const std::vector<FileName>& frames_;
};

/// STEM_N.bmp, or STEM_N.png where there is no such BMP, in the input folder. A PNG beside the
/// BMP with other pixels is refused: one of them is an edit that would be left out unseen.
class NumberedFrames final : public FrameReader {
 public:
  NumberedFrames(FileSystem& fs, const PackInputs& inputs);
  void Read(std::size_t number, FrameSlot& slot) override;

 private:
  FileSystem& fs_;
  const PackInputs& inputs_;
  OutputNames bmp_names_;
  OutputNames png_names_;
};

/// The images of the archive that a run replaces, drawn in ascending order as sprite2bmp draws
/// them (each image from what the ones before it left), each as the BMP file it writes. Holds
/// the archive open until destroyed.
class ArchiveFrames final : public FrameReader {
 public:
  ArchiveFrames(FileSystem& fs, const FileName& name, const ColorTable& colors);
  void Read(std::size_t number, FrameSlot& slot) override;

 private:
  FileName name_;
  FileStream archive_;
  ArchiveFacts facts_;
  ImageDrawer drawer_;
  Frame frame_;
};

/// The frames of a sheet, counted in image order, cut from its pictures.
class SheetFrames final : public FrameReader {
 public:
  explicit SheetFrames(LoadedSheet& sheet) : sheet_(sheet) {}
  void Read(std::size_t number, FrameSlot& slot) override;

 private:
  LoadedSheet& sheet_;
};

}  // namespace sprite2bmp
