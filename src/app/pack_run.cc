/*
 * Packs a series of BMP or PNG frames into one archive. Both palettes are read first, because
 * matching pixels to entries needs the whole colour table; then the frames are opened, decoded,
 * indexed and added one by one to an encoder that the packer holds. The archive is written only
 * after the last frame has been accepted, so a bad frame ends the run before that step. Failures
 * to open a file, unusable frames and failures to replace the archive become a PackError whose
 * message names the file concerned.
 */
#include "app/pack_run.h"

#include <climits>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "app/output_name.h"
#include "archive/archive_encoder.h"
#include "archive/color_matcher.h"
#include "archive/color_table.h"
#include "image/frame_reader.h"
#include "io/file_stream.h"
#include "io/io_error.h"
#include "io/output_file.h"

namespace sprite2bmp {
namespace {

#ifdef _WIN32
constexpr FileNameChar kSeparator = '\\';
#else
constexpr FileNameChar kSeparator = '/';
#endif

std::string ColorText(Color color) {
  // Exactly "#", six hexadecimal digits and the terminating null, which holds as long as each
  // colour part is at most 255.
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", RedOf(color), GreenOf(color), BlueOf(color));
  return text;
}

std::string SizeText(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

void ReadPalette(FileSystem& fs, const FileName& name, PaletteReader& palettes, bool first) {
  // The optional lets the try block cover the opening alone while the stream lives on for reading:
  // an IoError thrown during the reading passes through unchanged. The file closes on return.
  std::optional<FileStream> file;
  try {
    file.emplace(OpenInput(fs, name));
  } catch (const IoError&) {
    throw PackError("cannot open " + NameForReport(name));
  }
  if (first) {
    palettes.ReadFirstHalf(*file);
  } else {
    palettes.ReadSecondHalf(*file);
  }
}

// Reads, checks and encodes one frame after another.
class FramePacker {
 public:
  FramePacker(const ColorTable& colors, bool nearest)
      : matcher_(colors),
        unmatched_(nearest ? UnmatchedColors::kNearest : UnmatchedColors::kFail) {}

  void Add(const FileName& name, File& file) {
    const std::string shown = NameForReport(name);
    FramePixels& pixels = pixels_;
    try {
      ReadFrame(ReadAll(file), pixels);
    } catch (const FrameFormatError& error) {
      throw PackError(shown + ": " + error.what());
    }
    // The encoder needs the frame size, so the first frame creates it. That frame's name and size
    // are kept for the message when a later one differs.
    if (!encoder_) {
      encoder_.emplace(pixels.width, pixels.height);
      first_frame_ = shown;
      width_ = pixels.width;
      height_ = pixels.height;
    } else if (pixels.width != width_ || pixels.height != height_) {
      throw PackError(shown + ": " + SizeText(pixels.width, pixels.height) + ", but " +
                      first_frame_ + " has " + SizeText(width_, height_) +
                      "; all frames have one size");
    }
    const IndexingResult indexing = IndexFrame(pixels, matcher_, unmatched_, indexed_);
    // With --nearest a pixel stays unmatched only when no entry can stand in for it, so that
    // message blames the palettes and gives no position.
    if (indexing.unmatched) {
      const UnmatchedPixel& pixel = *indexing.unmatched;
      if (unmatched_ == UnmatchedColors::kNearest) {
        throw PackError(shown + ": every palette entry is magenta; none can stand in for " +
                        ColorText(pixel.color));
      }
      throw PackError(shown + ": pixel (" + std::to_string(pixel.x) + ", " +
                      std::to_string(pixel.y) + ") has the colour " + ColorText(pixel.color) +
                      ", which no palette entry has (--nearest takes the nearest entry)");
    }
    changed_pixels_ += indexing.changed;
    try {
      encoder_->Add(indexed_);
    } catch (const ArchiveLimitError& error) {
      throw PackError(shown + ": " + error.what());
    }
  }

  /// Null before the first frame.
  const ArchiveEncoder* Encoder() const { return encoder_ ? &*encoder_ : nullptr; }
  std::size_t ChangedPixels() const { return changed_pixels_; }

 private:
  std::span<const std::uint8_t> ReadAll(File& file) {
    const std::int64_t size = file.Size();
    // Add() calls this inside its try block, so the message gets the frame's name in front.
    if (size > INT_MAX) throw FrameFormatError("too large a file for a frame");
    bytes_.resize(static_cast<std::size_t>(size));
    // Shrinks the buffer to the bytes actually read, which may be fewer than Size() told. The
    // returned span views bytes_ and holds only until the next call.
    bytes_.resize(file.ReadAt(0, bytes_.data(), bytes_.size()));
    return bytes_;
  }

  ColorMatcher matcher_;
  UnmatchedColors unmatched_;
  std::optional<ArchiveEncoder> encoder_;
  std::string first_frame_;
  int width_ = 0;
  int height_ = 0;
  std::size_t changed_pixels_ = 0;
  // Reused for every frame.
  std::vector<std::uint8_t> bytes_;
  FramePixels pixels_;
  IndexedFrame indexed_;
};

std::string WriteFailure(const IoError& error) {
  const std::string archive = NameForReport(error.name());
  switch (error.failure()) {
    case IoFailure::kCreateOutput:
      return "cannot create a new file beside " + archive + "; " + archive + " is unchanged";
    case IoFailure::kWrite:
    case IoFailure::kClose:
      return "cannot write the new " + archive + " (is the disk full?); " + archive +
             " is unchanged";
    case IoFailure::kReplace:
      return "cannot replace " + archive + "; it is unchanged";
    case IoFailure::kOpenInput:
    case IoFailure::kCreateFolder:  // the packer makes no folder
      break;
  }
  return "cannot open " + archive;
}

}  // namespace

// For archive "data/hero.spr", folder "in" and image 2, OutputName() gives "data/hero_2.bmp". The
// part after the last separator, "hero_2.bmp", is then appended to the folder: "in/hero_2.bmp",
// with a backslash on Windows.
FileName FrameFileName(const FileName& archive, const FileName& folder, std::size_t image,
                       bool png) {
  FileName name = OutputName(archive, image);
  // OutputName() ends every name in ".bmp", so the last three characters are the extension.
  if (png) name.replace(name.size() - 3, 3, AsciiFileName("png"));
  if (folder.empty()) return name;
  const FileNameChar separators[] = {'/', '\\', ':', 0};
  const auto cut = name.find_last_of(separators);
  FileName moved = folder;
  if (moved.back() != '/' && moved.back() != kSeparator) moved.push_back(kSeparator);
  return moved + (cut == FileName::npos ? name : name.substr(cut + 1));
}

PackSummary PackArchive(const PackInputs& inputs, FileSystem& fs) {
  PaletteReader palettes;
  ReadPalette(fs, inputs.first_palette, palettes, true);
  ReadPalette(fs, inputs.second_palette, palettes, false);

  FramePacker packer(palettes.Table(), inputs.nearest);
  PackSummary summary;
  if (!inputs.frames.empty()) {
    for (const FileName& name : inputs.frames) {
      const auto file = fs.OpenForReading(name);
      if (!file) throw PackError("cannot open " + NameForReport(name));
      packer.Add(name, *file);
    }
    summary.frames = inputs.frames.size();
  } else {
    // Counts up from 0 until a number has neither a BMP nor a PNG that opens, so a gap ends the
    // series: with 0, 1 and 3 present, two frames are packed.
    for (;; ++summary.frames) {
      FileName name = FrameFileName(inputs.archive, inputs.input_folder, summary.frames, false);
      auto file = fs.OpenForReading(name);
      if (!file) {
        const FileName bmp = std::move(name);
        name = FrameFileName(inputs.archive, inputs.input_folder, summary.frames, true);
        file = fs.OpenForReading(name);
        if (!file && summary.frames == 0) {
          throw PackError("no frames to pack: neither " + NameForReport(bmp) + " nor " +
                          NameForReport(name) + " can be opened");
        }
      }
      if (!file) break;
      packer.Add(name, *file);
    }
  }

  // Not null here: both branches have either added at least one frame or thrown.
  const ArchiveEncoder& encoder = *packer.Encoder();
  const std::vector<std::uint8_t> head = encoder.HeaderAndIndex();
  std::vector<std::span<const std::uint8_t>> pieces = encoder.Data();
  // The header and index must come first in the file. The inserted span views `head`, so that
  // vector has to stay alive and unchanged until ReplaceWholeFile() returns.
  pieces.insert(pieces.begin(), head);
  try {
    ReplaceWholeFile(fs, inputs.archive, pieces);
  } catch (const IoError& error) {
    throw PackError(WriteFailure(error));
  }
  summary.changed_pixels = packer.ChangedPixels();
  return summary;
}

}  // namespace sprite2bmp
