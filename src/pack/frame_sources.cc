/*
 * Brings one frame at a time into a pipeline slot, from listed files, numbered files, the archive
 * being replaced or a sheet. The first three leave an image file's bytes in the slot with `cut`
 * false, to be decoded later; a sheet frame arrives as finished pixels with `cut` true. Slots are
 * reused, so each Read clears `format_error` and sets `cut` anew. A file that does not open, or a
 * BMP and PNG that disagree, throws, while a file too large for a frame is only noted in the slot.
 */
#include "pack/frame_sources.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "io/io_error.h"

namespace sprite2bmp {
namespace {

void ReadFrameFile(FileName name, File& file, FrameSlot& slot) {
  slot.name = std::move(name);
  slot.format_error.reset();
  slot.cut = false;
  const std::int64_t size = file.Size();
  // Too large a file does not throw: the reason travels in the slot, and clearing the buffer drops
  // the bytes of the frame before.
  if (size > INT_MAX) {
    slot.format_error = "too large a file for a frame";
    slot.bytes.clear();
    return;
  }
  slot.bytes.resize(static_cast<std::size_t>(size));
  // Trims the buffer to what ReadAt delivered, so a file that shrank after Size() leaves no
  // padding of zeros.
  slot.bytes.resize(file.ReadAt(0, slot.bytes.data(), slot.bytes.size()));
}

std::vector<std::uint8_t> WholeFile(File& file) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::int64_t>(file.Size(), 0)));
  bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
  return bytes;
}

// Whether both files hold a frame, and the same pixels.
bool SamePixels(File& first, File& second, int alpha_threshold) {
  try {
    FramePixels a;
    FramePixels b;
    ReadFrame(WholeFile(first), a, alpha_threshold);
    ReadFrame(WholeFile(second), b, alpha_threshold);
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
  } catch (const FrameFormatError&) {
    // A file that does not decode counts as different, so NumberedFrames refuses a BMP beside a
    // broken PNG rather than pass over the PNG.
    return false;
  }
}

// " (NAME is the newer)", where the file system knows which is.
std::string WhichIsNewer(File& first, const FileName& first_name, File& second,
                         const FileName& second_name) {
  const std::optional<std::int64_t> a = first.ModificationTime();
  const std::optional<std::int64_t> b = second.ModificationTime();
  if (!a || !b) return "";
  if (*a == *b) return " (both last changed at the same time)";
  return " (" + NameForReport(*a > *b ? first_name : second_name) + " is the newer)";
}

}  // namespace

void ListedFrames::Read(std::size_t number, FrameSlot& slot) {
  const FileName& name = frames_[number];
  const auto file = fs_.OpenForReading(name);
  if (!file) throw IoError(IoFailure::kOpenInput, name, fs_.LastFailureCause());
  ReadFrameFile(name, *file, slot);
}

NumberedFrames::NumberedFrames(FileSystem& fs, const PackInputs& inputs)
    : fs_(fs),
      inputs_(inputs),
      bmp_names_(inputs.archive, inputs.input_folder, ".bmp"),
      png_names_(inputs.archive, inputs.input_folder, ".png") {}

void NumberedFrames::Read(std::size_t number, FrameSlot& slot) {
  FileName name = bmp_names_.For(number);
  auto file = fs_.OpenForReading(name);
  if (file) {
    // SamePixels reads both files from offset 0, and ReadFrameFile below reads the still open BMP
    // from offset 0 again.
    const FileName png = png_names_.For(number);
    if (auto other = fs_.OpenForReading(png);
        other && !SamePixels(*file, *other, inputs_.alpha_threshold)) {
      throw PackError("frame " + std::to_string(number) + " is both " + NameForReport(name) +
                      " and " + NameForReport(png) + ", whose pixels differ" +
                      WhichIsNewer(*file, name, *other, png) +
                      "; nothing written (remove the one not meant, or list the frames: "
                      "bmp2sprite ARCHIVE PALETTE1 PALETTE2 FRAME...)");
    }
  } else {
    const FileName bmp = std::move(name);
    name = png_names_.For(number);
    file = fs_.OpenForReading(name);
    if (!file && !inputs_.chosen_frames.empty()) {
      throw PackError("frame " + std::to_string(number) + " is chosen by --frames, but neither " +
                      NameForReport(bmp) + " nor " + NameForReport(name) +
                      " can be opened; nothing written");
    }
    if (!file) throw IoError(IoFailure::kOpenInput, bmp, fs_.LastFailureCause());
  }
  ReadFrameFile(std::move(name), *file, slot);
}

// Members are built in the order the class declares them, which matters here: the facts are read
// from the open archive, and the drawer needs both.
ArchiveFrames::ArchiveFrames(FileSystem& fs, const FileName& name, const ColorTable& colors)
    : name_(name),
      archive_(OpenInput(fs, name)),
      facts_(ReadArchiveFacts(archive_)),
      drawer_(facts_.index, archive_, colors) {}

void ArchiveFrames::Read(std::size_t number, FrameSlot& slot) {
  slot.name = name_ + AsciiFileName(" image " + std::to_string(number));
  slot.format_error.reset();
  slot.cut = false;
  drawer_.Draw(number, frame_);
  // The slot gets its own copy, because the next Read draws into `frame_` again.
  const std::span<const std::uint8_t> bmp = frame_.BmpFile();
  slot.bytes.assign(bmp.begin(), bmp.end());
}

void SheetFrames::Read(std::size_t number, FrameSlot& slot) {
  const SheetFrameRef& ref = sheet_.frames[number];
  slot.name = sheet_.descriptions[ref.page] + AsciiFileName(" (") +
              FileNameFromText(ref.frame->name) + AsciiFileName(")");
  slot.format_error.reset();
  // Cleared by hand, or what the slot's previous frame left here would pass for this one's.
  slot.half_transparent = {};
  slot.cut = true;
  sheet_.Cut(ref, slot.pixels);
}

}  // namespace sprite2bmp
