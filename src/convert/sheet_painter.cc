#include "convert/sheet_painter.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "image/bmp_layout.h"
#include "image/png_encoder.h"
#include "io/io_error.h"

namespace sprite2bmp {

SheetPainter::SheetPainter(const ArchiveIndex& index, FileStream& archive, const ColorTable& colors)
    : index_(index), archive_(archive), decoder_(colors) {
  visible_.resize(index.image_count);
  kept_.resize(index.image_count);
  for (std::size_t n = 0; n < visible_.size(); ++n) {
    kept_[n] = decoder_.KeptValues();
    // Drawn even when nothing of it shows: data past the end of the file takes its pixels from
    // what the images before it left in the decoder.
    DrawImage(index, n, archive, decoder_, frame_);
    visible_[n] = frame_.VisibleBox(kBackground);
  }
}

void SheetPainter::Paint(const SheetLayout& layout, const std::vector<std::size_t>& images,
                         std::size_t band_bytes, const std::function<void(const PixelRows&)>& use) {
  const auto stride = static_cast<std::size_t>(layout.width) * kBmpBytesPerPixel;
  const auto band_rows =
      static_cast<int>(std::clamp<std::size_t>(band_bytes / stride, 1, layout.height));
  std::vector<std::uint8_t> band(stride * static_cast<std::size_t>(band_rows));
  std::vector<std::uint8_t> background(stride);
  for (std::size_t i = 0; i < stride; i += kBmpBytesPerPixel) {
    PutPixel(background.data() + i, kBackground);
  }
  // Positions in `images` of the pictures that show, from the top of the sheet down.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < images.size(); ++i) {
    if (!visible_[images[i]].Empty()) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return layout.places[a].top < layout.places[b].top;
  });
  std::size_t next = 0;
  std::vector<std::size_t> open;  // started in an earlier band or this one
  for (int y0 = 0; y0 < layout.height;) {
    int y1 = std::min(layout.height, y0 + band_rows);
    // The band ends where the last row of pictures that begins inside it begins, so that each
    // picture is drawn once.
    int last_top = y0;
    for (std::size_t k = next; k < order.size() && layout.places[order[k]].top < y1; ++k) {
      last_top = layout.places[order[k]].top;
    }
    if (last_top > y0) y1 = last_top;
    while (next < order.size() && layout.places[order[next]].top < y1)
      open.push_back(order[next++]);
    for (int y = y0; y < y1; ++y) {
      std::memcpy(band.data() + static_cast<std::size_t>(y - y0) * stride, background.data(),
                  stride);
    }
    // In image order, which is mostly the order of the data in the archive.
    std::sort(open.begin(), open.end(),
              [&](std::size_t a, std::size_t b) { return images[a] < images[b]; });
    for (const std::size_t i : open) {
      const std::size_t n = images[i];
      const PixelBox& from = visible_[n];
      const PixelBox& to = layout.places[i];
      decoder_.Restore(kept_[n]);
      DrawImage(index_, n, archive_, decoder_, frame_);
      for (int y = std::max(to.top, y0); y < std::min(to.bottom, y1); ++y) {
        std::memcpy(band.data() + static_cast<std::size_t>(y - y0) * stride +
                        static_cast<std::size_t>(to.left) * kBmpBytesPerPixel,
                    frame_.Row(from.top + y - to.top) +
                        static_cast<std::size_t>(from.left) * kBmpBytesPerPixel,
                    static_cast<std::size_t>(from.Width()) * kBmpBytesPerPixel);
      }
    }
    std::erase_if(open, [&](std::size_t i) { return layout.places[i].bottom <= y1; });
    use({layout.width, y1 - y0, band.data(), static_cast<std::ptrdiff_t>(stride)});
    y0 = y1;
  }
}

namespace {

// The PNG file as it is written, with the file's failures as IoError.
class FileSink final : public PngSink {
 public:
  FileSink(FileSystem& fs, const FileName& name) : fs_(fs), name_(name) {
    file_ = fs.CreateOrReplace(name);
    if (!file_) throw IoError(IoFailure::kCreateOutput, name, fs.LastFailureCause());
  }

  void Append(std::span<const std::uint8_t> bytes) override {
    if (file_->Write(bytes.data(), bytes.size()) != bytes.size()) Fail();
  }
  void Overwrite(std::int64_t offset, std::span<const std::uint8_t> bytes) override {
    if (file_->WriteAt(offset, bytes.data(), bytes.size()) != bytes.size()) Fail();
  }
  void Close() {
    if (!file_->Close()) throw IoError(IoFailure::kClose, name_, fs_.LastFailureCause());
  }

 private:
  [[noreturn]] void Fail() {
    std::string cause = fs_.LastFailureCause();  // before the close can replace it
    file_->Close();
    throw IoError(IoFailure::kWrite, name_, std::move(cause));
  }

  FileSystem& fs_;
  const FileName& name_;
  std::unique_ptr<File> file_;
};

}  // namespace

void WriteSheetPng(FileSystem& fs, const FileName& name, SheetPainter& painter,
                   const SheetLayout& layout, const std::vector<std::size_t>& images,
                   std::size_t band_bytes) {
  PngColors colors(kBackground);
  painter.Paint(layout, images, band_bytes, [&](const PixelRows& rows) { colors.See(rows); });
  FileSink sink(fs, name);
  PngRowWriter writer(layout.width, layout.height, colors, sink);
  painter.Paint(layout, images, band_bytes, [&](const PixelRows& rows) { writer.Write(rows); });
  writer.Finish();
  sink.Close();
}

}  // namespace sprite2bmp
