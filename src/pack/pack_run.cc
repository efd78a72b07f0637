#include "pack/pack_run.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_encoder.h"
#include "archive/archive_index.h"
#include "archive/color_matcher.h"
#include "archive/color_table.h"
#include "archive/pixel_decoder.h"
#include "cli/processors.h"
#include "engine/image_pipeline.h"
#include "engine/output_name.h"
#include "image/frame.h"
#include "image/frame_reader.h"
#include "io/file_stream.h"
#include "io/io_error.h"
#include "io/number_text.h"
#include "io/output_file.h"
#include "pack/frame_sources.h"
#include "sheet/sheet_files.h"

namespace sprite2bmp {
namespace {

std::string ColorText(Color color) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", RedOf(color), GreenOf(color), BlueOf(color));
  return text;
}

// The square root of `square`, rounded down.
int RootOf(int square) {
  auto root = static_cast<int>(std::sqrt(static_cast<double>(square)));
  while (root * root > square) --root;
  while ((root + 1) * (root + 1) <= square) ++root;
  return root;
}

std::string SizeText(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// The colour table from the two palette files, read as sprite2bmp reads it.
ColorTable ReadColors(FileSystem& fs, const PackInputs& inputs) {
  return ReadPalettes([&](int which) {
           return OpenInput(fs, which == 0 ? inputs.first_palette : inputs.second_palette);
         })
      .colors;
}

// The pixels of `frame` that are neither uncovered nor exactly an entry of `matcher`.
std::size_t PixelsWithoutEntry(const FramePixels& frame, const ColorMatcher& matcher) {
  return static_cast<std::size_t>(
      std::count_if(frame.pixels.begin(), frame.pixels.end(), [&](Color color) {
        return color != kBackground && matcher.ExactIndex(color) == ColorMatcher::kNoIndex;
      }));
}

// A frame whose colours no entry has: reported with every other such frame of the run.
struct UnmatchedFrame {
  std::string frame;
  std::size_t pixels = 0;
  UnmatchedPixel first;
};

// The lines that name frames with colours no entry has, at most this many before a count.
constexpr std::size_t kUnmatchedFramesShown = 20;

std::string UnmatchedText(const std::vector<UnmatchedFrame>& frames) {
  std::string text;
  std::size_t pixels = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const UnmatchedFrame& frame = frames[i];
    pixels += frame.pixels;
    if (i >= kUnmatchedFramesShown) continue;
    if (!text.empty()) text += '\n';
    const std::string where =
        "(" + std::to_string(frame.first.x) + ", " + std::to_string(frame.first.y) + ")";
    text += frame.frame + ": ";
    text += frame.pixels == 1
                ? "pixel " + where + " has the colour " + ColorText(frame.first.color) +
                      ", which no palette entry has"
                : PixelsText(frame.pixels) + " have colours that no palette entry has, the first " +
                      where + " " + ColorText(frame.first.color);
  }
  if (frames.size() > kUnmatchedFramesShown) {
    text += "\n... and " + GroupedNumber(frames.size() - kUnmatchedFramesShown) + " more frames";
  }
  if (frames.size() > 1) {
    text += "\n" + GroupedNumber(frames.size()) +
            " frames have colours that no palette entry has (" + PixelsText(pixels) +
            " in all); nothing written";
  }
  return text + " (--nearest takes the nearest entry)";
}

// Decodes, matches and encodes frames on any thread, and adds them to the archive in order, so
// that the first faulty frame is the one reported, as it would be one frame after another; the
// frames with colours that no entry has are all named at once.
class FramePacker {
 public:
  FramePacker(const ColorTable& colors, const std::optional<ColorTable>& swapped,
              const PackInputs& inputs)
      : matcher_(colors),
        unmatched_(inputs.nearest ? UnmatchedColors::kNearest : UnmatchedColors::kFail),
        alpha_threshold_(inputs.alpha_threshold),
        strict_(inputs.strict) {
    if (swapped) swapped_.emplace(*swapped);
  }

  void Encode(FrameSlot& work) const {
    work.unmatched.reset();
    work.data.clear();
    if (work.format_error) return;
    try {
      if (!work.cut) work.half_transparent = ReadFrame(work.bytes, work.pixels, alpha_threshold_);
    } catch (const FrameFormatError& error) {
      work.format_error = error.what();
      return;
    }
    work.width = work.pixels.width;
    work.height = work.pixels.height;
    if (work.half_transparent.count > 0) return;
    work.indexing = MatchFrameColors(work.pixels, matcher_, unmatched_, work.indexed);
    work.unmatched = work.indexing.unmatched;
    if (work.unmatched) work.unmatched_pixels = PixelsWithoutEntry(work.pixels, matcher_);
    work.swapped_misses = swapped_ ? PixelsWithoutEntry(work.pixels, *swapped_) : 0;
    if (!work.unmatched) work.entry = EncodeImage(work.indexed, work.data);
  }

  void Take(const FrameSlot& work) {
    const std::string shown = NameForReport(work.name);
    if (work.format_error) throw PackError(shown + ": " + *work.format_error);
    if (work.half_transparent.count > 0) {
      throw PackError(shown + ": " + HalfTransparentText(work.half_transparent));
    }
    // Only an empty file reads as a frame of 0 x 0: what an interrupted write leaves.
    const bool empty = work.width == 0 && work.height == 0;
    if (empty && !empty_frame_) empty_frame_ = shown;
    if (empty_frame_ && (work.width > 0 || width_ > 0)) {
      throw PackError(
          *empty_frame_ + " is empty (0 bytes), but the frames are " +
          SizeText(std::max(work.width, width_), std::max(work.height, height_)) +
          ": a file cut short, as an interrupted write leaves it; nothing written (write that "
          "frame again, or list the frames to pack)");
    }
    if (!encoder_) {
      encoder_.emplace(work.width, work.height);
      first_frame_ = shown;
      width_ = work.width;
      height_ = work.height;
    } else if (work.width != width_ || work.height != height_) {
      throw PackError(shown + ": " + SizeText(work.width, work.height) + ", but " + first_frame_ +
                      " has " + SizeText(width_, height_) + "; all frames have one size");
    }
    if (work.unmatched) {
      const UnmatchedPixel& pixel = *work.unmatched;
      if (unmatched_ == UnmatchedColors::kNearest) {
        throw PackError(shown + ": every palette entry is magenta; none can stand in for " +
                        ColorText(pixel.color));
      }
      unmatched_frames_.push_back({shown, work.unmatched_pixels, pixel});
      return;
    }
    swapped_misses_ += work.swapped_misses;
    if (!unmatched_frames_.empty()) return;  // nothing is written: the data is not needed
    if (work.indexing.changed > 0) {
      NearestChange change{shown, work.indexing.changed, work.indexing.covered,
                           RootOf(work.indexing.largest_squared_distance)};
      if (strict_ && change.Large()) {
        throw PackError("--strict: " + change.Text(false) + "; nothing written");
      }
      changed_pixels_ += change.changed;
      changes_.push_back(std::move(change));
    }
    try {
      encoder_->Add(work.entry, work.data);
    } catch (const ArchiveLimitError& error) {
      throw PackError(shown + ": " + error.what());
    }
  }

  /// Refuses what shows only once every frame is taken: colours that no entry has, and changes
  /// of --nearest that the palettes in the other order would not need (`command`: that run).
  void Finish(const std::string& command) const {
    if (!unmatched_frames_.empty()) throw PackError(UnmatchedText(unmatched_frames_));
    if (!swapped_ || changed_pixels_ == 0) return;
    // Far better: a tenth or less of the pixels to change.
    if (swapped_misses_ * 10 > changed_pixels_) return;
    throw PackError("--nearest would change " + PixelsText(changed_pixels_) +
                    ", but with the palettes the other way round " +
                    (swapped_misses_ == 0
                         ? std::string("every colour has an entry")
                         : "only " + PixelsText(swapped_misses_) +
                               (swapped_misses_ == 1 ? " has" : " have") + " no entry") +
                    "; nothing written (the palettes look swapped: " + command + ")");
  }

  /// Throws `error` after the frames with colours that no entry has seen so far.
  [[noreturn]] void Rethrow(const PackError& error) const {
    if (unmatched_frames_.empty()) throw error;
    throw PackError(UnmatchedText(unmatched_frames_) + "\n" + error.what());
  }

  /// Null before the first frame.
  ArchiveEncoder* Encoder() { return encoder_ ? &*encoder_ : nullptr; }
  std::size_t ChangedPixels() const { return changed_pixels_; }
  std::vector<NearestChange>& Changes() { return changes_; }

 private:
  ColorMatcher matcher_;
  std::optional<ColorMatcher> swapped_;
  UnmatchedColors unmatched_;
  int alpha_threshold_;
  bool strict_;
  std::vector<NearestChange> changes_;
  std::vector<UnmatchedFrame> unmatched_frames_;
  std::optional<ArchiveEncoder> encoder_;
  std::string first_frame_;
  std::optional<std::string> empty_frame_;
  int width_ = 0;
  int height_ = 0;
  std::size_t changed_pixels_ = 0;
  std::size_t swapped_misses_ = 0;
};

// The images of the archive that a run replaces; none where there is no archive yet. A file whose
// index does not fit in it is no archive to keep frames of (CheckPackInputs() refuses it), but
// for `chosen` frames every image its index names, as sprite2bmp draws them all.
std::size_t ArchiveImages(FileSystem& fs, const FileName& name, bool chosen) {
  auto opened = fs.OpenForReading(name);
  if (!opened) return 0;
  FileStream archive(std::move(opened));
  const std::int64_t size = archive.Size();
  if (size == 0) return 0;
  const ArchiveIndex index = ReadArchiveIndex(archive);
  return chosen || index.IndexEnd() <= size ? index.image_count : 0;
}

// The packed image data beyond a budget, in order, in a scratch file beside the archive until
// the archive is written: beside it, as the disk that takes the archive has room for its data.
class DataSpill {
 public:
  DataSpill(FileSystem& fs, const FileName& archive, std::size_t held)
      : fs_(fs), archive_(archive), held_(held) {}

  /// Moves the encoder's data here once it holds more than the budget.
  void Limit(ArchiveEncoder& encoder) {
    if (encoder.HeldDataSize() <= held_ || no_scratch_) return;
    if (!file_) file_ = fs_.CreateScratch(archive_);
    if (!file_) {
      no_scratch_ = true;  // the data stays in memory, as it must reach the archive
      return;
    }
    for (const std::span<const std::uint8_t> piece : encoder.Data()) {
      if (file_->Write(piece.data(), piece.size()) != piece.size()) {
        throw IoError(IoFailure::kWrite, archive_, fs_.LastFailureCause());
      }
      size_ += piece.size();
    }
    encoder.ReleaseData();
  }

  /// Writes the data moved here to `out`.
  void CopyTo(OutputFile& out) {
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    if (size_ == 0) return;
    std::vector<std::uint8_t> buffer(
        static_cast<std::size_t>(std::min<std::uint64_t>(size_, kChunk)));
    for (std::uint64_t at = 0; at < size_;) {
      const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(size_ - at, kChunk));
      if (file_->ReadAt(static_cast<std::int64_t>(at), buffer.data(), count) != count) {
        throw IoError(IoFailure::kWrite, archive_, fs_.LastFailureCause());
      }
      out.Write({buffer.data(), count});
      at += count;
    }
  }

 private:
  FileSystem& fs_;
  const FileName& archive_;
  std::size_t held_;
  std::unique_ptr<File> file_;
  std::uint64_t size_ = 0;
  bool no_scratch_ = false;
};

}  // namespace

std::string NearestChange::Text(bool written) const {
  std::string text = frame + (written ? ": --nearest changed " : ": --nearest would change ") +
                     GroupedNumber(changed) + " of " + GroupedNumber(covered) + " covered " +
                     (covered == 1 ? "pixel" : "pixels") + ", by a distance of up to " +
                     std::to_string(largest_distance);
  if (!Large()) return text;
  const bool many = changed * 5 >= covered;
  const bool far = largest_distance >= kFarDistance;
  return text + " (" + (many ? "a fifth or more of them" : "") + (many && far ? "; " : "") +
         (far ? std::to_string(kFarDistance) + " or more is far from every entry" : "") +
         "): the palettes may be wrong or in the wrong order";
}

PackSummary PackArchive(const PackInputs& inputs, FileSystem& fs) {
  const ColorTable colors = ReadColors(fs, inputs);
  // --nearest also matches against the palettes the other way round, to catch a swap.
  std::optional<ColorTable> swapped;
  if (inputs.nearest) {
    PackInputs other = inputs;
    std::swap(other.first_palette, other.second_palette);
    swapped = ReadColors(fs, other);
  }

  const std::size_t processors = inputs.processors > 0 ? inputs.processors : UsableProcessorCount();
  ImagePipelineShape shape;
  shape.threaded = processors > 1;
  // The calling thread works too while it waits for the next frame.
  shape.workers = processors - 1;
  // Enough frames read ahead that every processor has some, and that the reading thread sleeps
  // and wakes once for several.
  shape.slots = shape.threaded ? 4 * processors : 1;
  std::vector<FrameSlot> slots(shape.slots);
  FramePacker packer(colors, swapped, inputs);
  std::optional<LoadedSheet> sheet;
  if (!inputs.sheet.empty())
    sheet = LoadSheet(fs, inputs.sheet, inputs.alpha_threshold, inputs.max_sheet_pixels);
  const FramePlan plan =
      PlanFrames(inputs, fs, ArchiveImages(fs, inputs.archive, !inputs.chosen_frames.empty()),
                 sheet ? sheet->frames.size() : 0);
  ListedFrames listed(fs, inputs.frames);
  NumberedFrames numbered(fs, inputs);
  std::optional<SheetFrames> cut;
  if (sheet) cut.emplace(*sheet);
  // The archive is opened only where the plan keeps some of its images.
  std::optional<ArchiveFrames> own;
  if (std::any_of(plan.images.begin(), plan.images.end(), [](const FrameSource& source) {
        return source.kind == FrameSource::Kind::kArchive;
      })) {
    own.emplace(fs, inputs.archive, colors);
  }
  const auto reader_of = [&](FrameSource::Kind kind) -> FrameReader& {
    switch (kind) {
      case FrameSource::Kind::kListed:
        return listed;
      case FrameSource::Kind::kArchive:
        return *own;
      case FrameSource::Kind::kSheet:
        return *cut;
      case FrameSource::Kind::kNumbered:
        break;
    }
    return numbered;
  };
  ImageSteps steps;
  // Frames are opened, checked and read in order. What read throws, a frame that cannot be
  // opened or a refusal, is reported after any fault of the frames before it: the pipeline
  // raises a step's failure in image order.
  steps.read = [&](std::size_t n, std::size_t slot) {
    const FrameSource& source = plan.images[n];
    reader_of(source.kind).Read(source.number, slots[slot]);
    return true;
  };
  steps.work = [&](std::size_t, std::size_t slot) { packer.Encode(slots[slot]); };
  DataSpill spill(fs, inputs.archive, inputs.held_data);
  steps.write = [&](std::size_t, std::size_t slot) {
    packer.Take(slots[slot]);
    if (ArchiveEncoder* encoder = packer.Encoder()) spill.Limit(*encoder);
  };
  PackSummary summary;
  try {
    summary.frames = RunImagePipeline(plan.images.size(), shape, steps);
  } catch (const PackError& error) {
    packer.Rethrow(error);
  }
  own.reset();  // the archive is closed before it is replaced
  packer.Finish("bmp2sprite [OPTIONS] " + NameForReport(inputs.archive) + " " +
                NameForReport(inputs.second_palette) + " " + NameForReport(inputs.first_palette));

  if (packer.Encoder() == nullptr) throw PackError("no frames to pack");
  const ArchiveEncoder& encoder = *packer.Encoder();
  const std::vector<std::uint8_t> head = encoder.HeaderAndIndex();
  OutputFile archive(fs, inputs.archive);
  archive.Write(head);
  spill.CopyTo(archive);
  for (const std::span<const std::uint8_t> piece : encoder.Data()) archive.Write(piece);
  archive.Commit();
  summary.width = encoder.Width();
  summary.height = encoder.Height();
  summary.bytes = head.size() + encoder.DataSize();
  summary.changed_pixels = packer.ChangedPixels();
  summary.nearest_changes = std::move(packer.Changes());
  summary.missing = plan.missing;
  return summary;
}

}  // namespace sprite2bmp
