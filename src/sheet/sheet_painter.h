// Drawing a sprite sheet a band of rows at a time, so that memory never holds the whole sheet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "archive/archive_index.h"
#include "archive/color_table.h"
#include "archive/pixel_decoder.h"
#include "image/pixel_box.h"
#include "image/pixel_rows.h"
#include "image/png_encoder.h"
#include "io/file_name.h"
#include "io/file_stream.h"
#include "io/file_system.h"
#include "sheet/sheet_layout.h"

namespace sprite2bmp {

/// The most bytes of sheet rows held at once; a band is never less than one row.
inline constexpr std::size_t kSheetBandBytes = 8 * 1024 * 1024;

/// Some of the archive's images as the run through every image in order draws them, each of
/// which can be drawn again on its own.
class SheetPainter {
 public:
  /// Goes through the archive's images once, in order, drawing those of `chosen` (rising image
  /// numbers) to measure the box of their visible pixels and keeping the decoder's values
  /// before each.
  SheetPainter(const ArchiveIndex& index, FileStream& archive, const ColorTable& colors,
               std::vector<std::size_t> chosen);

  /// The box in its frame that image `chosen[k]` shows on the sheet, at k: that of its visible
  /// pixels, or after WholeFrames() the whole frame.
  const std::vector<PixelBox>& Boxes() const { return boxes_; }

  /// Shows every image whole, so that each has a cell of the frame's size on the sheet.
  void WholeFrames();

  /// Calls `use` with the rows of a sheet of `layout` drawn `scale` times larger, top to
  /// bottom, a band of at most `band_bytes` at a time (one row at least): the background, and
  /// the visible box of image `chosen[pictures[i]]` at `layout.places[i]`, each pixel a square.
  void Paint(const SheetLayout& layout, const std::vector<std::size_t>& pictures, int scale,
             std::size_t band_bytes, const std::function<void(const PixelRows&)>& use);

  /// Paint() keeping the entries: the pictures' palette entries, and the entry `uncovered`
  /// wherever no image covers a pixel.
  void PaintEntries(const SheetLayout& layout, const std::vector<std::size_t>& pictures, int scale,
                    std::size_t band_bytes, std::uint8_t uncovered,
                    const std::function<void(const IndexRows&)>& use);

 private:
  // The bands of Paint(), `bytes` a pixel: `background` fills a row, `draw(k)` draws image
  // chosen[k] into its frame, `copy(y, box, out)` writes row y of that frame's `box` enlarged,
  // and `use` takes each band's height and first row.
  void PaintBands(const SheetLayout& layout, const std::vector<std::size_t>& pictures, int scale,
                  std::size_t band_bytes, std::size_t bytes,
                  const std::function<void(std::uint8_t* row, std::size_t pixels)>& background,
                  const std::function<void(std::size_t k)>& draw,
                  const std::function<void(int y, const PixelBox& box, std::uint8_t* out)>& copy,
                  const std::function<void(int height, const std::uint8_t* top)>& use);

  const ArchiveIndex& index_;
  FileStream& archive_;
  PixelDecoder decoder_;
  std::vector<std::size_t> chosen_;
  std::vector<PixelBox> boxes_;
  std::vector<PixelDecoder::Kept> kept_;  // before each chosen image
  Frame frame_;
  IndexFrame entries_;
};

/// The PNG file of the sheet that `painter` paints for `layout`, `pictures` and `scale`,
/// `band_bytes` at a time: painted once to learn its colours, then `open()` gives the sink
/// (once the colours are known), and it is painted again into it.
void PaintSheetPng(SheetPainter& painter, const SheetLayout& layout,
                   const std::vector<std::size_t>& pictures, int scale, std::size_t band_bytes,
                   const std::function<PngSink&()>& open);

/// PaintSheetPng() into the file `name`, through an OutputFile (whose IoError it throws).
void WriteSheetPng(FileSystem& fs, const FileName& name, SheetPainter& painter,
                   const SheetLayout& layout, const std::vector<std::size_t>& pictures, int scale,
                   std::size_t band_bytes);

/// The same sheet as a PNG file of palette entries (PngEncoder::EncodeEntries()) whose palette is
/// `colors`, uncovered and magenta pixels as `transparency` says, written in one pass.
void WriteEntrySheetPng(FileSystem& fs, const FileName& name, SheetPainter& painter,
                        const SheetLayout& layout, const std::vector<std::size_t>& pictures,
                        int scale, std::size_t band_bytes, const ColorTable& colors,
                        const EntryTransparency& transparency);

}  // namespace sprite2bmp
