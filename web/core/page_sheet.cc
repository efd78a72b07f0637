/*
 * Lays out and paints a sprite sheet once the visible box of each image is known. Measure collects
 * the boxes and may be called in steps; until it reaches the image count, Layout returns an empty
 * text and Png returns false. Layout reports sizes, names and the description, while Png paints
 * the picture into memory through BytesSink. Both pick images with the archive's Chosen and place
 * them with LayOutSheet.
 */
#include "page_sheet.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <optional>

#include "convert/convert_run.h"
#include "engine/json_value.h"
#include "engine/output_name.h"
#include "image/color.h"
#include "image/pixel_scale.h"
#include "image/png_encoder.h"
#include "io/file_stream.h"
#include "repack.h"
#include "sheet/sheet_json.h"
#include "sheet/sheet_layout.h"
#include "sheet/sheet_painter.h"

namespace sprite2bmp {
namespace {

// A PNG file made in memory.
class BytesSink final : public PngSink {
 public:
  // The bytes stay the caller's; clearing them here lets a new sink start the file over.
  explicit BytesSink(Bytes& bytes) : bytes_(bytes) { bytes_.clear(); }
  void Append(std::span<const std::uint8_t> bytes) override {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }
  void Overwrite(std::int64_t offset, std::span<const std::uint8_t> bytes) override {
    // The range must lie within bytes already appended, as the copy does not lengthen the vector.
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + offset);
  }

 private:
  Bytes& bytes_;
};

}  // namespace

std::size_t PageSheet::Measure(std::size_t count) {
  const std::size_t images = archive_.Index().image_count;
  count = std::min(count, images);
  visible_.resize(images);
  // The member is the loop counter, so progress is kept between calls: Measure(10) and then
  // Measure(25) draws only images 10 to 24 the second time.
  for (; measured_ < count; ++measured_) {
    archive_.Draw(measured_, frame_);
    visible_[measured_] = frame_.VisibleBox(kBackground);
  }
  return measured_;
}

std::string PageSheet::Layout(const std::string& frames, int scale,
                              std::string& description) const {
  if (measured_ < archive_.Index().image_count) return {};
  std::string error;
  const std::optional<std::vector<std::size_t>> chosen = archive_.Chosen(frames, scale, error);
  if (!chosen) return JsonValue::Object().Set("refusal", error).Text();
  std::vector<PixelBox> visible;
  visible.reserve(chosen->size());
  // From here on boxes go by place in the chosen list: for images 4 and 7, visible[1] is the box
  // of image 7.
  for (const std::size_t n : *chosen) visible.push_back(visible_[n]);
  const SheetLayout layout = LayOutSheet(visible);
  const FileName& name = archive_.Names().archive;
  const OutputNames names(name, {}, ".png");
  const FileName image = names.Whole(".png");
  const auto side = static_cast<std::uint64_t>(scale);
  // The scale counts for both width and height, so 1000 by 500 at scale 3 is 1000 x 500 x 9 =
  // 4,500,000 pixels. The factors are widened first so that the product is formed in 64 bits.
  const std::uint64_t pixels = static_cast<std::uint64_t>(layout.width) *
                               static_cast<std::uint64_t>(layout.height) * side * side;
  // Filled in even when the sheet turns out too large; only a refused list or scale leaves it as
  // it was.
  description = SheetJson(name, image, archive_.Index(), visible, layout, &*chosen, scale);
  return JsonValue::Object()
      .Set("width", std::int64_t{layout.width} * scale)
      .Set("height", std::int64_t{layout.height} * scale)
      .Set("refusal", pixels > SheetTooLargeError::kMaxPixels
                          ? JsonValue(SheetTooLargeMessage(name, pixels))
                          : JsonValue())
      .Set("image", LastName(image))
      .Set("description", LastName(names.Whole(".json")))
      .Text();
}

bool PageSheet::Png(const std::string& frames, int scale, Bytes& png) const {
  if (measured_ < archive_.Index().image_count) return false;
  std::string error;
  const std::optional<std::vector<std::size_t>> chosen = archive_.Chosen(frames, scale, error);
  if (!chosen) return false;
  // A stream of its own: the painter moves through the archive as it likes.
  FileStream archive(std::make_unique<SharedFile>(archive_.ArchiveBytes()));
  SheetPainter painter(archive_.Index(), archive, archive_.Colors(), *chosen);
  std::vector<std::size_t> pictures(chosen->size());
  // These are places in the chosen list, which the painter already holds, not image numbers: for
  // images 4 and 7 they are 0 and 1.
  std::iota(pictures.begin(), pictures.end(), std::size_t{0});
  // Declared outside the lambda because the lambda returns a reference to it, which has to stay
  // valid while the picture is written.
  std::optional<BytesSink> sink;
  PaintSheetPng(painter, LayOutSheet(painter.Boxes()), pictures, scale, kSheetBandBytes,
                [&]() -> PngSink& { return sink.emplace(png); });
  return true;
}

}  // namespace sprite2bmp
