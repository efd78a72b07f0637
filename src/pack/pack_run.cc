#include "pack/pack_run.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "archive/archive_encoder.h"
#include "archive/color_matcher.h"
#include "archive/color_table.h"
#include "cli/output_name.h"
#include "cli/processors.h"
#include "image/frame_reader.h"
#include "io/file_stream.h"
#include "io/io_error.h"
#include "io/output_file.h"

namespace sprite2bmp {
namespace {

std::string ColorText(Color color) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", RedOf(color), GreenOf(color), BlueOf(color));
  return text;
}

std::string SizeText(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

void ReadPalette(FileSystem& fs, const FileName& name, PaletteReader& palettes, bool first) {
  FileStream file = OpenInput(fs, name);
  if (first) {
    palettes.ReadFirstHalf(file);
  } else {
    palettes.ReadSecondHalf(file);
  }
}

// One frame: its file as read, then what reading, matching and encoding it gave.
struct FrameWork {
  FileName name;
  std::vector<std::uint8_t> bytes;
  std::exception_ptr failure;  // anything but a frame's own fault
  std::optional<std::string> format_error;
  int width = 0;
  int height = 0;
  std::optional<UnmatchedPixel> unmatched;
  std::size_t changed = 0;
  ImageEntry entry{};
  std::vector<std::uint8_t> data;
};

// What each thread reuses from one frame to the next.
struct Scratch {
  FramePixels pixels;
  IndexedFrame indexed;
};

// Frames read one after another, to be decoded, matched and encoded by any thread.
struct Batch {
  std::vector<FrameWork> frames;
  std::size_t count = 0;
  std::size_t bytes = 0;
  std::atomic<std::size_t> next{0};  // the first frame nobody has claimed
  std::size_t done = 0;              // under the packer's mutex
};

// Reads every frame in order on the calling thread, a batch at a time. While it reads one batch,
// the other threads decode, match and encode the one before, and the calling thread joins them
// when its batch is full. Results are taken in order, so the first faulty frame is the one
// reported, as it would be one frame after another.
class FramePacker {
 public:
  FramePacker(const ColorTable& colors, bool nearest, std::size_t threads)
      : matcher_(colors),
        unmatched_(nearest ? UnmatchedColors::kNearest : UnmatchedColors::kFail),
        scratch_(std::max<std::size_t>(threads, 1)) {
    for (std::size_t t = 1; t < scratch_.size(); ++t) {
      helpers_.emplace_back([this, t] { Help(scratch_[t]); });
    }
  }

  ~FramePacker() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    helpers_.clear();
  }

  FramePacker(const FramePacker&) = delete;
  FramePacker& operator=(const FramePacker&) = delete;

  /// Reads `file` into the batch being filled, and passes the batch on once it is full.
  void Add(const FileName& name, File& file) {
    Batch& batch = batches_[filling_];
    if (batch.count == batch.frames.size()) batch.frames.emplace_back();
    FrameWork& work = batch.frames[batch.count++];
    work.name = name;
    work.format_error.reset();
    const std::int64_t size = file.Size();
    if (size > INT_MAX) {
      work.format_error = "too large a file for a frame";
      work.bytes.clear();
    } else {
      work.bytes.resize(static_cast<std::size_t>(size));
      work.bytes.resize(file.ReadAt(0, work.bytes.data(), work.bytes.size()));
    }
    batch.bytes += work.bytes.size();
    if (batch.count == kBatchFrames || batch.bytes >= kBatchBytes) PassOn();
  }

  /// Encodes and takes every frame read so far; throws PackError for the first faulty one.
  void Finish() {
    PassOn();
    TakeInFlight();
  }

  /// Null before the first frame.
  const ArchiveEncoder* Encoder() const { return encoder_ ? &*encoder_ : nullptr; }
  std::size_t ChangedPixels() const { return changed_pixels_; }

 private:
  // A batch fits in a processor's cache next to the frames being worked on, and holds enough
  // frames that waking the other threads once for it costs little.
  static constexpr std::size_t kBatchFrames = 256;
  static constexpr std::size_t kBatchBytes = 1 << 20;

  // Takes the batch the other threads work on, then hands them the batch just filled.
  void PassOn() {
    TakeInFlight();
    Batch& batch = batches_[filling_];
    if (batch.count == 0) return;
    batch.next = 0;
    {
      const std::lock_guard lock(mutex_);
      batch.done = 0;
      in_flight_ = &batch;
      ++generation_;
    }
    wake_.notify_all();
    filling_ ^= 1;
  }

  void TakeInFlight() {
    if (in_flight_ == nullptr) return;
    Batch& batch = *in_flight_;
    Work(batch, scratch_[0]);
    {
      std::unique_lock lock(mutex_);
      finished_.wait(lock, [&] { return batch.done == batch.count && busy_ == 0; });
      in_flight_ = nullptr;
    }
    const std::size_t count = std::exchange(batch.count, 0);
    batch.bytes = 0;
    for (std::size_t i = 0; i < count; ++i) Take(batch.frames[i]);
  }

  void Help(Scratch& scratch) {
    std::uint64_t seen = 0;
    for (;;) {
      Batch* batch = nullptr;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || (in_flight_ != nullptr && generation_ != seen); });
        if (stop_) return;
        seen = generation_;
        batch = in_flight_;
        ++busy_;
      }
      Work(*batch, scratch);
      {
        const std::lock_guard lock(mutex_);
        --busy_;
      }
      finished_.notify_all();
    }
  }

  void Work(Batch& batch, Scratch& scratch) {
    std::size_t finished = 0;
    for (std::size_t i; (i = batch.next++) < batch.count; ++finished) {
      Encode(batch.frames[i], scratch);
    }
    if (finished == 0) return;
    {
      const std::lock_guard lock(mutex_);
      batch.done += finished;
    }
    finished_.notify_all();
  }

  void Encode(FrameWork& work, Scratch& scratch) const {
    try {
      work.unmatched.reset();
      work.data.clear();
      if (work.format_error) return;
      try {
        ReadFrame(work.bytes, scratch.pixels);
      } catch (const FrameFormatError& error) {
        work.format_error = error.what();
        return;
      }
      work.width = scratch.pixels.width;
      work.height = scratch.pixels.height;
      const IndexingResult indexing =
          IndexFrame(scratch.pixels, matcher_, unmatched_, scratch.indexed);
      work.unmatched = indexing.unmatched;
      work.changed = indexing.changed;
      if (!work.unmatched) work.entry = EncodeImage(scratch.indexed, work.data);
    } catch (...) {
      work.failure = std::current_exception();
    }
  }

  void Take(FrameWork& work) {
    if (work.failure) std::rethrow_exception(std::exchange(work.failure, nullptr));
    const std::string shown = NameForReport(work.name);
    if (work.format_error) throw PackError(shown + ": " + *work.format_error);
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
      throw PackError(shown + ": pixel (" + std::to_string(pixel.x) + ", " +
                      std::to_string(pixel.y) + ") has the colour " + ColorText(pixel.color) +
                      ", which no palette entry has (--nearest takes the nearest entry)");
    }
    changed_pixels_ += work.changed;
    try {
      encoder_->Add(work.entry, work.data);
    } catch (const ArchiveLimitError& error) {
      throw PackError(shown + ": " + error.what());
    }
  }

  ColorMatcher matcher_;
  UnmatchedColors unmatched_;
  std::optional<ArchiveEncoder> encoder_;
  std::string first_frame_;
  int width_ = 0;
  int height_ = 0;
  std::size_t changed_pixels_ = 0;

  Batch batches_[2];
  int filling_ = 0;
  std::vector<Scratch> scratch_;  // one per thread, the calling thread's first

  std::mutex mutex_;
  std::condition_variable wake_;      // a batch to work on, or the end
  std::condition_variable finished_;  // frames done, or a helper idle again
  Batch* in_flight_ = nullptr;
  std::uint64_t generation_ = 0;
  std::size_t busy_ = 0;
  bool stop_ = false;
  std::vector<std::jthread> helpers_;  // last: they stop before the rest goes
};

// How far past a missing number frames are looked for: one found there was most likely renamed,
// and packing without it would drop it and every frame after.
constexpr std::size_t kGapLookAhead = 8;

// A frame found among the numbers after `missing`; empty when there is none.
FileName FrameAfterGap(FileSystem& fs, OutputNames& bmp, OutputNames& png, std::size_t missing) {
  for (std::size_t n = missing + 1; n <= missing + kGapLookAhead; ++n) {
    for (OutputNames* names : {&bmp, &png}) {
      FileName name = names->For(n);
      if (fs.OpenForReading(name)) return name;
    }
  }
  return {};
}

std::vector<std::uint8_t> WholeFile(File& file) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::int64_t>(file.Size(), 0)));
  bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
  return bytes;
}

// Whether both files hold a frame, and the same pixels.
bool SamePixels(File& first, File& second) {
  try {
    const FramePixels a = ReadFrame(WholeFile(first));
    const FramePixels b = ReadFrame(WholeFile(second));
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
  } catch (const FrameFormatError&) {
    return false;
  }
}

}  // namespace

PackSummary PackArchive(const PackInputs& inputs, FileSystem& fs) {
  PaletteReader palettes;
  ReadPalette(fs, inputs.first_palette, palettes, true);
  ReadPalette(fs, inputs.second_palette, palettes, false);

  FramePacker packer(palettes.Table(), inputs.nearest,
                     inputs.processors > 0 ? inputs.processors : UsableProcessorCount());
  PackSummary summary;
  // A frame that cannot be opened is reported after any fault of the frames before it.
  const auto cannot_open = [&packer, &fs](const FileName& name) {
    IoError error(IoFailure::kOpenInput, name, fs.LastFailureCause());
    packer.Finish();
    return error;
  };
  if (!inputs.frames.empty()) {
    for (const FileName& name : inputs.frames) {
      const auto file = fs.OpenForReading(name);
      if (!file) throw cannot_open(name);
      packer.Add(name, *file);
    }
    summary.frames = inputs.frames.size();
  } else {
    OutputNames bmp_names(inputs.archive, inputs.input_folder, ".bmp");
    OutputNames png_names(inputs.archive, inputs.input_folder, ".png");
    for (;; ++summary.frames) {
      FileName name = bmp_names.For(summary.frames);
      auto file = fs.OpenForReading(name);
      if (file) {
        // An edited PNG beside the BMP it came from must not be left out unseen.
        const FileName png = png_names.For(summary.frames);
        if (auto other = fs.OpenForReading(png); other && !SamePixels(*file, *other)) {
          packer.Finish();
          throw PackError("frame " + std::to_string(summary.frames) + " is both " +
                          NameForReport(name) + " and " + NameForReport(png) +
                          ", whose pixels differ; nothing written (remove the one not meant, "
                          "or list the frames: bmp2sprite ARCHIVE PALETTE1 PALETTE2 FRAME...)");
        }
      } else {
        const FileName bmp = std::move(name);
        name = png_names.For(summary.frames);
        file = fs.OpenForReading(name);
        if (!file && summary.frames == 0) {
          throw PackError("no frames to pack: neither " + NameForReport(bmp) + " nor " +
                          NameForReport(name) + " can be opened");
        }
      }
      if (!file) {
        const FileName after = FrameAfterGap(fs, bmp_names, png_names, summary.frames);
        if (after.empty()) break;
        packer.Finish();
        throw PackError("frame " + std::to_string(summary.frames) + " is missing (neither " +
                        NameForReport(bmp_names.For(summary.frames)) + " nor " +
                        NameForReport(name) + "), but " + NameForReport(after) +
                        " comes after it; nothing written (number the frames without a gap, or "
                        "list them: bmp2sprite ARCHIVE PALETTE1 PALETTE2 FRAME...)");
      }
      packer.Add(name, *file);
    }
  }
  packer.Finish();

  const ArchiveEncoder& encoder = *packer.Encoder();
  const std::vector<std::uint8_t> head = encoder.HeaderAndIndex();
  std::vector<std::span<const std::uint8_t>> pieces = encoder.Data();
  pieces.insert(pieces.begin(), head);
  ReplaceWholeFile(fs, inputs.archive, pieces);
  summary.width = head[2];
  summary.height = head[3];
  for (const std::span<const std::uint8_t> piece : pieces) summary.bytes += piece.size();
  summary.changed_pixels = packer.ChangedPixels();
  return summary;
}

}  // namespace sprite2bmp
