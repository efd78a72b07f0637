/*
 * Draws chosen images of an archive onto a sheet in bands of rows and writes the sheet as a PNG
 * file. The constructor runs through the archive once, measuring a box and saving the decoder's
 * values for each chosen image, so that an image can later be drawn again without those before it.
 * Paint() and PaintEntries() differ only in pixel format and hand that to PaintBands(), which
 * decides where bands end and which images to draw in each. The functions at the end feed the
 * bands to a PNG row writer. Layouts must be made from the boxes the painter currently holds,
 * since painting takes sizes from those boxes and positions from the layout.
 */
#include "sheet/sheet_painter.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "image/bmp_layout.h"
#include "image/pixel_scale.h"
#include "image/png_encoder.h"
#include "io/output_file.h"

namespace sprite2bmp {

SheetPainter::SheetPainter(const ArchiveIndex& index, FileStream& archive, const ColorTable& colors,
                           std::vector<std::size_t> chosen)
    : index_(index), archive_(archive), decoder_(colors), chosen_(std::move(chosen)) {
  boxes_.resize(chosen_.size());
  kept_.resize(chosen_.size());
  std::size_t n = 0;
  // With chosen_ = {2, 5}, images 0 and 1 are passed, 2 is drawn, 3 and 4 are passed and 5 is
  // drawn. The numbers must rise strictly: n only moves forward, so a repeated number would draw
  // the image after it.
  for (std::size_t k = 0; k < chosen_.size(); ++k, ++n) {
    // The images between move the decoder on as drawing them would.
    for (; n < chosen_[k]; ++n) PassImage(index, n, archive, decoder_);
    // Taken before the draw, because restoring these values and drawing again must start from the
    // same state as this first draw.
    kept_[k] = decoder_.KeptValues();
    // Drawn even when nothing of it shows: data past the end of the file takes its pixels from
    // what the images before it left in the decoder.
    DrawImage(index, n, archive, decoder_, frame_);
    boxes_[k] = frame_.VisibleBox(kBackground);
  }
}

void SheetPainter::WholeFrames() {
  // Empty boxes become whole frames too, so images with no visible pixel now take part in
  // painting. Call this before laying out the sheet, or places and boxes no longer agree in size.
  std::fill(boxes_.begin(), boxes_.end(), PixelBox{0, 0, index_.frame_width, index_.frame_height});
}

void SheetPainter::Paint(const SheetLayout& layout, const std::vector<std::size_t>& pictures,
                         int scale, std::size_t band_bytes,
                         const std::function<void(const PixelRows&)>& use) {
  const int width = layout.width * scale;
  const auto stride =
      static_cast<std::ptrdiff_t>(static_cast<std::size_t>(width) * kBmpBytesPerPixel);
  PaintBands(
      layout, pictures, scale, band_bytes, kBmpBytesPerPixel,
      [](std::uint8_t* row, std::size_t pixels) {
        for (std::size_t i = 0; i < pixels; ++i) PutPixel(row + i * kBmpBytesPerPixel, kBackground);
      },
      [&](std::size_t k) {
        decoder_.Restore(kept_[k]);
        DrawImage(index_, chosen_[k], archive_, decoder_, frame_);
      },
      [&](int y, const PixelBox& box, std::uint8_t* out) {
        ScaleRow(frame_.Row(y) + static_cast<std::size_t>(box.left) * kBmpBytesPerPixel,
                 box.Width(), scale, out);
      },
      [&](int height, const std::uint8_t* top) {
        // The rows point into the band buffer, which the next band overwrites, so `use` must
        // finish with them before it returns.
        use({width, height, top, stride});
      });
}

void SheetPainter::PaintEntries(const SheetLayout& layout, const std::vector<std::size_t>& pictures,
                                int scale, std::size_t band_bytes, std::uint8_t uncovered,
                                const std::function<void(const IndexRows&)>& use) {
  const int width = layout.width * scale;
  // Set before any image is drawn, and the same entry fills the background row below, so holes
  // inside a picture match the space around it.
  entries_.SetUncoveredIndex(uncovered);
  PaintBands(
      layout, pictures, scale, band_bytes, 1,
      [&](std::uint8_t* row, std::size_t pixels) { std::memset(row, uncovered, pixels); },
      [&](std::size_t k) {
        decoder_.Restore(kept_[k]);
        DrawImage(index_, chosen_[k], archive_, decoder_, entries_);
      },
      [&](int y, const PixelBox& box, std::uint8_t* out) {
        ScaleEntryRow(entries_.EntryRow(y) + box.left, box.Width(), scale, out);
      },
      [&](int height, const std::uint8_t* top) {
        use({width, height, top, width});
      });
}

void SheetPainter::PaintBands(
    const SheetLayout& layout, const std::vector<std::size_t>& pictures, int scale,
    std::size_t band_bytes, std::size_t bytes,
    const std::function<void(std::uint8_t* row, std::size_t pixels)>& background_of,
    const std::function<void(std::size_t k)>& draw,
    const std::function<void(int y, const PixelBox& box, std::uint8_t* out)>& copy,
    const std::function<void(int height, const std::uint8_t* top)>& use) {
  const int width = layout.width * scale;
  const int height = layout.height * scale;
  const auto stride = static_cast<std::size_t>(width) * bytes;
  // With a stride of 3,000 bytes and 8 MiB allowed, a band has 2,796 rows, or fewer on a lower
  // sheet. A row longer than band_bytes divides to 0 and is raised to 1, so the loop below always
  // advances.
  const auto band_rows = static_cast<int>(std::clamp<std::size_t>(band_bytes / stride, 1, height));
  std::vector<std::uint8_t> band(stride * static_cast<std::size_t>(band_rows));
  std::vector<std::uint8_t> background(stride);
  background_of(background.data(), static_cast<std::size_t>(width));
  // Where picture i lies on the sheet as drawn.
  const auto top = [&](std::size_t i) { return layout.places[i].top * scale; };
  const auto bottom = [&](std::size_t i) { return layout.places[i].bottom * scale; };
  // Positions in `pictures` of those that show, from the top of the sheet down.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    // Empty boxes have nothing to copy, so their images are not decoded at all.
    if (!boxes_[pictures[i]].Empty()) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return top(a) < top(b); });
  std::size_t next = 0;
  std::vector<std::size_t> open;  // started in an earlier band or this one
  for (int y0 = 0; y0 < height;) {
    int y1 = std::min(height, y0 + band_rows);
    // The band ends where the last row of pictures that begins inside it begins, so that each
    // picture is drawn once.
    int last_top = y0;
    for (std::size_t k = next; k < order.size() && top(order[k]) < y1; ++k) {
      last_top = top(order[k]);
    }
    // With 100 rows to a band and pictures starting at rows 0, 41 and 90, the first band stops at
    // 90 and the next starts there. When no picture starts below y0 the band keeps its full
    // height; a picture higher than that stays open and is drawn again for each band it reaches.
    if (last_top > y0) y1 = last_top;
    while (next < order.size() && top(order[next]) < y1) open.push_back(order[next++]);
    for (int y = y0; y < y1; ++y) {
      std::memcpy(band.data() + static_cast<std::size_t>(y - y0) * stride, background.data(),
                  stride);
    }
    // In image order, which is mostly the order of the data in the archive.
    std::sort(open.begin(), open.end(),
              [&](std::size_t a, std::size_t b) { return pictures[a] < pictures[b]; });
    for (const std::size_t i : open) {
      const std::size_t k = pictures[i];
      const PixelBox& from = boxes_[k];
      const PixelBox& to = layout.places[i];
      // Every draw goes into the same frame, so this picture's rows must be copied out before the
      // next one is drawn.
      draw(k);
      for (int y = std::max(top(i), y0); y < std::min(bottom(i), y1); ++y) {
        // The division repeats each source row `scale` times: at scale 3, sheet rows 30 to 32 of a
        // picture whose top is 30 read its box's first row, and row 34 its second.
        copy(from.top + (y - top(i)) / scale, from,
             band.data() + static_cast<std::size_t>(y - y0) * stride +
                 static_cast<std::size_t>(to.left * scale) * bytes);
      }
    }
    // `bottom` is exclusive, so a picture ending exactly at y1 is finished.
    std::erase_if(open, [&](std::size_t i) { return bottom(i) <= y1; });
    use(y1 - y0, band.data());
    y0 = y1;
  }
}

namespace {

// The PNG file as it is written.
class FileSink final : public PngSink {
 public:
  FileSink(FileSystem& fs, const FileName& name) : file_(fs, name) {}

  void Append(std::span<const std::uint8_t> bytes) override { file_.Write(bytes); }
  void Overwrite(std::int64_t offset, std::span<const std::uint8_t> bytes) override {
    file_.WriteAt(offset, bytes);
  }
  // Nothing else commits the file, so an exception thrown before this call leaves it uncommitted.
  void Close() { file_.Commit(); }

 private:
  OutputFile file_;
};

}  // namespace

void PaintSheetPng(SheetPainter& painter, const SheetLayout& layout,
                   const std::vector<std::size_t>& pictures, int scale, std::size_t band_bytes,
                   const std::function<PngSink&()>& open) {
  PngColors colors(kBackground);
  // Both passes yield the same pixels because every draw starts from restored decoder values; the
  // colours learned here therefore cover all that the second pass writes.
  painter.Paint(layout, pictures, scale, band_bytes,
                [&](const PixelRows& rows) { colors.See(rows); });
  PngRowWriter writer(layout.width * scale, layout.height * scale, colors, open());
  painter.Paint(layout, pictures, scale, band_bytes,
                [&](const PixelRows& rows) { writer.Write(rows); });
  writer.Finish();
}

void WriteSheetPng(FileSystem& fs, const FileName& name, SheetPainter& painter,
                   const SheetLayout& layout, const std::vector<std::size_t>& pictures, int scale,
                   std::size_t band_bytes) {
  // Empty until the colours are known, so a failure in the first pass comes before the output file
  // is opened. PaintSheetPng() calls `open` once before it returns, which is why the sink can be
  // closed without a test.
  std::optional<FileSink> sink;
  PaintSheetPng(painter, layout, pictures, scale, band_bytes,
                [&]() -> PngSink& { return sink.emplace(fs, name); });
  sink->Close();
}

void WriteEntrySheetPng(FileSystem& fs, const FileName& name, SheetPainter& painter,
                        const SheetLayout& layout, const std::vector<std::size_t>& pictures,
                        int scale, std::size_t band_bytes, const ColorTable& colors,
                        const EntryTransparency& transparency) {
  // The palette is the whole table: nothing to learn before the first row.
  FileSink sink(fs, name);
  PngRowWriter writer(layout.width * scale, layout.height * scale, colors, transparency.alpha,
                      sink);
  // The uncovered entry and the alpha values given to the writer come from the same `transparency`
  // and must stay paired.
  painter.PaintEntries(layout, pictures, scale, band_bytes, transparency.uncovered,
                       [&](const IndexRows& rows) { writer.WriteEntries(rows); });
  // The writer has to finish while the sink still takes bytes, so the commit comes last.
  writer.Finish();
  sink.Close();
}

}  // namespace sprite2bmp
