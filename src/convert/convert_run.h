// The conversion of one archive into BMP or PNG files, or into a sprite sheet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/color_table.h"
#include "archive/input_warnings.h"
#include "cli/command_line.h"
#include "cli/frame_list.h"
#include "image/image_format.h"
#include "image/png_encoder.h"
#include "io/file_name.h"
#include "io/file_system.h"
#include "sheet/sheet_layout.h"
#include "sheet/sheet_painter.h"

namespace sprite2bmp {

/// The files one conversion reads.
struct ConversionInputs {
  FileName archive;
  FileName first_palette;
  FileName second_palette;

  /// ARCHIVE PALETTE1 PALETTE2; missing ones are empty names, later ones are ignored.
  static ConversionInputs FromCommandLine(const CommandLine& arguments) {
    return {arguments.Argument(0), arguments.Argument(1), arguments.Argument(2)};
  }

  InputNames Names() const { return {archive, first_palette, second_palette}; }
};

/// How a conversion writes. The defaults give the classic run.
struct ConversionOptions {
  /// The folder that receives the images (created with its parents when missing); empty: next
  /// to the archive.
  FileName output_folder;
  /// Looks at the inputs before anything is written; returning false ends the run there.
  std::function<bool(const InputFacts&)> check_inputs;
  /// Given the colour table once the inputs passed `check_inputs`, before any image is written.
  std::function<void(const ColorTable&)> use_colors;
  /// Looks at the colour table after `check_inputs`, before anything is written; returning
  /// false ends the run there.
  std::function<bool(const ColorTable&)> check_colors;
  /// BMP files are emptied and written in place, as the classic form writes them; false: like
  /// every other output, each is written beside its name and renamed over it once whole
  /// (Replacing::kWhenWhole).
  bool bmp_in_place = true;
  /// One file per image in this format. PNG files have alpha 0 where the BMP file would be
  /// magenta; a frame with a side of 0 has no pixels, and then no PNG file is written.
  ImageFormat format = ImageFormat::kBmp;
  /// Instead of a file per image, one PNG sprite sheet of every image trimmed to its visible
  /// pixels (see WriteSheet in the .cc), named after the archive.
  bool sheet = false;
  /// With `sheet`: every image whole in a cell of the frame's size instead of trimmed, so that
  /// an edit may grow anywhere in the frame and still pack back.
  bool whole_frames = false;
  /// PNG files and the sheet as 8-bit pictures of palette entries whose palette is the whole
  /// colour table in order (TransparencyOfEntries() for uncovered and magenta pixels); when the
  /// table has no magenta entry, as without.
  bool indexed = false;
  /// Beside the files, STEM.json: the archive's listing (ListingJson()) with each image's file
  /// name and the box of its visible pixels.
  bool manifest = false;
  /// Instead of a file per image, one animated PNG file of the chosen images in order, named
  /// after the archive, at `fps` frames per second and looping for ever; each frame is the
  /// whole frame, transparent where the BMP file would be magenta. Written frame by frame as
  /// the images are drawn. A frame with a side of 0 gives no file.
  bool animate = false;
  unsigned fps = kDefaultAnimationFps;
  /// PNG files, the animation and the sheet are enlarged this many times (1 to kMaxScale), each
  /// pixel a square.
  int scale = 1;
  /// The images written (and, with the manifest, listed); numbers past the archive's last image
  /// are left out. Files keep their image numbers.
  FrameList frames;
  /// Processors the run may use; 0: as many as this process may run on.
  std::size_t processors = 0;
  /// With `sheet`, above 0 (and at least `scale`): the images on as many sheets as needed, none
  /// wider or higher than this as written, STEM-0.png and STEM-0.json, STEM-1.png ... (see
  /// WritePages in the .cc).
  int max_size = 0;
  /// With `max_size`: looks at the names of the files to write once they are known, before any
  /// is written; returning false ends the run there.
  std::function<bool(const std::vector<FileName>&)> check_pages;
  /// The most bytes of a sheet's rows held at once (one row at least).
  std::size_t sheet_band_bytes = kSheetBandBytes;
};

/// A sprite sheet would have more pixels than a PNG file of ours can hold.
class SheetTooLargeError : public std::runtime_error {
 public:
  explicit SheetTooLargeError(std::uint64_t pixels)
      : std::runtime_error("the sprite sheet would have " + std::to_string(pixels) +
                           " pixels, more than " + std::to_string(kMaxPixels)),
        pixels_(pixels) {}
  static constexpr std::uint64_t kMaxPixels = kMaxSheetPixels;
  std::uint64_t pixels() const { return pixels_; }

 private:
  std::uint64_t pixels_;
};

/// What sprite2bmp says when the sheet of `archive` would have `pixels`, too many.
inline std::string SheetTooLargeMessage(const FileName& archive, std::uint64_t pixels) {
  return QuotedName(archive) + ": " + SheetTooLargeError(pixels).what() + "; no sheet written";
}

/// An image is wider or higher than the sheets may be.
class ImageTooLargeError : public std::runtime_error {
 public:
  ImageTooLargeError(std::size_t image, int width, int height, int max_size)
      : std::runtime_error("image " + std::to_string(image) + " shows " + std::to_string(width) +
                           " x " + std::to_string(height) + " pixels, more than --max-size " +
                           std::to_string(max_size) + " allows") {}
};

/// Opens and reads the first palette, then the second, then the archive, and saves every image
/// next to the archive (or in the output folder) in image order. The first failure throws
/// IoError; files saved before it stay, and none after it is created; the file it broke off
/// stays as it was (or, with `bmp_in_place`, as far as it was written). False when
/// `options.check_inputs` stopped the run before anything was written. With more than one
/// processor, images are decoded on a thread of their own ahead of the writing, and PNG files
/// are encoded on a pool of threads.
bool ConvertArchive(const ConversionInputs& inputs, FileSystem& fs,
                    const ConversionOptions& options = {});

}  // namespace sprite2bmp
