#include "formats/pixel_decoder.h"

#include <algorithm>
#include <cstring>

namespace sprite2bmp {
namespace {

// The colour in the frame's byte order; the fourth byte is a spare.
std::uint32_t StoredForm(TColor color) {
  const std::uint8_t bytes[4] = {BlueOf(color), GreenOf(color), RedOf(color), 0};
  std::uint32_t stored;
  std::memcpy(&stored, bytes, sizeof stored);
  return stored;
}

// Every pixel but the last is written as four bytes, its spare byte landing on the next pixel
// before that is written; the last is written as three so that nothing beyond it changes.
template <typename ColorOf>
void PutPixels(std::uint8_t* out, std::size_t count, ColorOf color_of) {
  for (std::size_t i = 0; i + 1 < count; ++i, out += kBmpBytesPerPixel) {
    const std::uint32_t color = color_of(i);
    std::memcpy(out, &color, sizeof color);
  }
  const std::uint32_t last = color_of(count - 1);
  std::memcpy(out, &last, kBmpBytesPerPixel);
}

}  // namespace

// Where the next pixel of the current row goes.
struct PixelDecoder::Target {
  std::uint8_t* row;    // null when the row lies below the frame
  std::int64_t column;  // frame column; 64 bits because hostile rows can run past 2^31
  std::int64_t width;   // frame width

  // The number of the next `count` pixels that land inside the frame.
  std::size_t Visible(std::size_t count) const {
    if (row == nullptr || column >= width) return 0;
    return static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(count), width - column));
  }
  std::uint8_t* At() const { return row + static_cast<std::size_t>(column) * kBmpBytesPerPixel; }
};

bool IsStored(const TImageEntry& entry, std::int32_t data_length) {
  return std::int32_t{entry.Width} * std::int32_t{entry.Height} == data_length;
}

PixelDecoder::PixelDecoder(const TColorTable& colors) : skip_color_(StoredForm(clFuchsia)) {
  for (std::size_t i = 0; i < colors.size(); ++i) colors_[i] = StoredForm(colors[i]);
}

void PixelDecoder::Decode(const TImageEntry& entry, std::int32_t data_length, TFileStream& archive,
                          Frame& frame) {
  if (IsStored(entry, data_length)) {
    DecodeStored(entry, archive, frame);
  } else {
    DecodeRunLength(entry, archive, frame);
  }
}

void PixelDecoder::PutColors(std::uint8_t* out, const std::uint8_t* indices,
                             std::size_t count) const {
  PutPixels(out, count, [&](std::size_t i) { return colors_[indices[i]]; });
}

// Reads `count` colour indices and draws the visible ones. Indices past the end of the file
// repeat the last one that arrived.
void PixelDecoder::DrawLiteral(std::size_t count, TFileStream& archive, Target& target) {
  if (count == 0) return;
  const std::uint8_t* indices = archive.ReadBuffered(count);
  if (indices != nullptr) {
    pixel_ = indices[count - 1];
  } else {
    const std::size_t got = archive.Read(scratch_.data(), count);
    if (got > 0) pixel_ = scratch_[got - 1];
    std::fill(scratch_.data() + got, scratch_.data() + count, pixel_);
    indices = scratch_.data();
  }
  const std::size_t visible = target.Visible(count);
  if (visible > 0) PutColors(target.At(), indices, visible);
  target.column += static_cast<std::int64_t>(count);
}

void PixelDecoder::DecodeStored(const TImageEntry& entry, TFileStream& archive, Frame& frame) {
  if (entry.Width == 0) return;
  for (int r = 0; r < entry.Height; ++r) {
    const int y = entry.Y + r;
    Target target{y < frame.Height() ? frame.Row(y) : nullptr, entry.X, frame.Width()};
    DrawLiteral(entry.Width, archive, target);
  }
}

void PixelDecoder::DecodeRunLength(const TImageEntry& entry, TFileStream& archive, Frame& frame) {
  // Rows 0 to Height: the row counter is compared before it moves on, so one more row than
  // Height is decoded. Archives rely on it.
  for (int r = 0; r <= entry.Height; ++r) {
    const int y = entry.Y + r;
    Target target{y < frame.Height() ? frame.Row(y) : nullptr, entry.X, frame.Width()};
    for (;;) {
      if (!archive.ReadByte(control_) && control_ >= 0x01 && control_ <= 0x7F) {
        return;  // the file ends inside a row: keep what was drawn
      }
      const std::uint8_t control = control_;
      if (control == 0x00 || control == 0xFF) break;
      if (control < 0x80) {
        DrawLiteral(control, archive, target);
        continue;
      }
      archive.ReadByte(run_);
      control_ = control & 0x7F;
      run_ &= 0x7F;
      const std::size_t skip = std::size_t{control_} + 1;
      const std::size_t visible = target.Visible(skip);
      if (visible > 0) PutPixels(target.At(), visible, [this](std::size_t) { return skip_color_; });
      target.column += static_cast<std::int64_t>(skip);
      DrawLiteral(run_, archive, target);
    }
  }
}

}  // namespace sprite2bmp
