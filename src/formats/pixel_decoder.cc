#include "formats/pixel_decoder.h"

#include <algorithm>
#include <cstring>

namespace sprite2bmp {

// Where the next pixel of the current row goes.
struct PixelDecoder::Target {
  std::uint8_t* row;     // null when the row lies below the frame
  std::int64_t column;   // frame column; 64 bits because hostile rows can run past 2^31
  std::int64_t width;    // frame width

  // The number of the next `count` pixels that land inside the frame.
  std::size_t Visible(std::size_t count) const {
    if (row == nullptr || column >= width) return 0;
    return static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(count), width - column));
  }
  std::uint8_t* At() const { return row + static_cast<std::size_t>(column) * kBmpBytesPerPixel; }
};

namespace {

// A frame with a zero side has no pixel buffer, so no row of it may be addressed.
std::uint8_t* RowOrNull(Frame& frame, int y) {
  return y < frame.Height() && frame.Width() > 0 ? frame.Row(y) : nullptr;
}

}  // namespace

bool IsStored(const TImageEntry& entry, std::int32_t data_length) {
  return std::int32_t{entry.Width} * std::int32_t{entry.Height} == data_length;
}

PixelDecoder::PixelDecoder(const TColorTable& colors) {
  for (std::size_t i = 0; i < colors.size(); ++i) {
    colors_[i] = {BlueOf(colors[i]), GreenOf(colors[i]), RedOf(colors[i])};
  }
}

void PixelDecoder::Decode(const TImageEntry& entry, std::int32_t data_length,
                          TFileStream& archive, Frame& frame) {
  if (IsStored(entry, data_length)) {
    DecodeStored(entry, archive, frame);
  } else {
    DecodeRunLength(entry, archive, frame);
  }
}

// Reads `count` colour indices into scratch_ and draws the visible ones. Indices past the end of
// the file repeat the last one that arrived.
void PixelDecoder::DrawLiteral(std::size_t count, TFileStream& archive, Target& target) {
  if (count == 0) return;
  std::uint8_t* indices = scratch_.data();
  const std::size_t got = archive.Read(indices, count);
  if (got > 0) pixel_ = indices[got - 1];
  std::fill(indices + got, indices + count, pixel_);

  const std::size_t visible = target.Visible(count);
  std::uint8_t* out = visible > 0 ? target.At() : nullptr;
  for (std::size_t i = 0; i < visible; ++i, out += kBmpBytesPerPixel) {
    std::memcpy(out, colors_[indices[i]].data(), kBmpBytesPerPixel);
  }
  target.column += static_cast<std::int64_t>(count);
}

void PixelDecoder::DecodeStored(const TImageEntry& entry, TFileStream& archive, Frame& frame) {
  if (entry.Width == 0) return;
  for (int r = 0; r < entry.Height; ++r) {
    const int y = entry.Y + r;
    Target target{RowOrNull(frame, y), entry.X, frame.Width()};
    DrawLiteral(entry.Width, archive, target);
  }
}

void PixelDecoder::DecodeRunLength(const TImageEntry& entry, TFileStream& archive, Frame& frame) {
  static constexpr std::uint8_t kSkipColor[3] = {BlueOf(clFuchsia), GreenOf(clFuchsia),
                                                 RedOf(clFuchsia)};
  // Rows 0 to Height: the row counter is compared before it moves on, so one more row than
  // Height is decoded. Archives rely on it.
  for (int r = 0; r <= entry.Height; ++r) {
    const int y = entry.Y + r;
    Target target{RowOrNull(frame, y), entry.X, frame.Width()};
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
      std::uint8_t* out = visible > 0 ? target.At() : nullptr;
      for (std::size_t i = 0; i < visible; ++i, out += kBmpBytesPerPixel) {
        std::memcpy(out, kSkipColor, kBmpBytesPerPixel);
      }
      target.column += static_cast<std::int64_t>(skip);
      DrawLiteral(run_, archive, target);
    }
  }
}

}  // namespace sprite2bmp
