#include "archive/pixel_decoder.h"

#include <algorithm>
#include <cstring>

namespace sprite2bmp {
namespace {

// A control byte, the byte after a skip's control byte and 127 colour indices.
constexpr std::size_t kLongestItem = 1 + 1 + 127;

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

bool IsStored(const ImageEntry& entry, std::int32_t data_length) {
  return std::int32_t{entry.width} * std::int32_t{entry.height} == data_length;
}

PixelDecoder::PixelDecoder(const ColorTable& colors) : skip_color_(PackedPixel(kBackground)) {
  for (std::size_t i = 0; i < colors.size(); ++i) colors_[i] = PackedPixel(colors[i]);
}

void PixelDecoder::Decode(const ImageEntry& entry, std::int32_t data_length, FileStream& archive,
                          Frame& frame) {
  if (IsStored(entry, data_length)) {
    DecodeStored(entry, archive, frame);
  } else {
    DecodeRunLength(entry, archive, frame);
  }
}

// Draws the visible ones of `count` colour indices and moves past all of them.
void PixelDecoder::DrawIndices(const std::uint8_t* indices, std::size_t count,
                               Target& target) const {
  const std::size_t visible = target.Visible(count);
  if (visible > 0) {
    PutPixels(target.At(), visible, [&](std::size_t i) { return colors_[indices[i]]; });
  }
  target.column += static_cast<std::int64_t>(count);
}

// Paints the visible ones of `count` skipped pixels and moves past all of them.
void PixelDecoder::DrawSkip(std::size_t count, Target& target) const {
  const std::size_t visible = target.Visible(count);
  if (visible > 0) PutPixels(target.At(), visible, [this](std::size_t) { return skip_color_; });
  target.column += static_cast<std::int64_t>(count);
}

// Reads `count` colour indices and draws the visible ones. Indices past the end of the file
// repeat the last one that arrived.
void PixelDecoder::DrawLiteral(std::size_t count, FileStream& archive, Target& target) {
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
  DrawIndices(indices, count, target);
}

void PixelDecoder::DecodeStored(const ImageEntry& entry, FileStream& archive, Frame& frame) {
  if (entry.width == 0) return;
  for (int r = 0; r < entry.height; ++r) {
    const int y = entry.y + r;
    Target target{frame.RowOrNull(y), entry.x, frame.Width()};
    DrawLiteral(entry.width, archive, target);
  }
  frame.MarkDrawn({entry.x, entry.y, entry.x + entry.width, entry.y + entry.height});
}

void PixelDecoder::DecodeRunLength(const ImageEntry& entry, FileStream& archive, Frame& frame) {
  // Rows may run past the image's width and the extra row below it: the drawn box grows with
  // every row.
  PixelBox drawn{entry.x, entry.y, entry.x, entry.y};
  // Rows 0 to Height: the row counter is compared before it moves on, so one more row than
  // Height is decoded. Archives rely on it.
  for (int r = 0; r <= entry.height; ++r) {
    const int y = entry.y + r;
    Target target{frame.RowOrNull(y), entry.x, frame.Width()};
    ItemEnd end = ItemEnd::kNextItem;
    while (end == ItemEnd::kNextItem) {
      end = DecodeBufferedItems(archive, target) ? ItemEnd::kRowDone : DecodeItem(archive, target);
    }
    drawn.right = static_cast<int>(
        std::max<std::int64_t>(drawn.right, std::min<std::int64_t>(target.column, target.width)));
    drawn.bottom = y + 1;
    if (end == ItemEnd::kImageDone) break;
  }
  frame.MarkDrawn(drawn);
}

// The same steps as DecodeItem(), on bytes known to be at hand, with the kept values in registers.
bool PixelDecoder::DecodeBufferedItems(FileStream& archive, Target& target) {
  const std::span<const std::uint8_t> window = archive.Buffered();
  if (window.size() < kLongestItem) return false;
  const std::uint8_t* const begin = window.data();
  const std::uint8_t* const last_start = begin + (window.size() - kLongestItem);
  const std::uint8_t* in = begin;
  std::uint8_t control = control_;
  std::uint8_t run = run_;
  std::uint8_t pixel = pixel_;
  bool row_done = false;
  while (in <= last_start) {
    control = *in++;
    if (control == 0x00 || control == 0xFF) {
      row_done = true;
      break;
    }
    if (control < 0x80) {
      DrawIndices(in, control, target);
      in += control;
      pixel = in[-1];
      continue;
    }
    control &= 0x7F;
    run = *in++ & 0x7F;
    DrawSkip(std::size_t{control} + 1, target);
    if (run > 0) {
      DrawIndices(in, run, target);
      in += run;
      pixel = in[-1];
    }
  }
  control_ = control;
  run_ = run;
  pixel_ = pixel;
  archive.Advance(static_cast<std::size_t>(in - begin));
  return row_done;
}

PixelDecoder::ItemEnd PixelDecoder::DecodeItem(FileStream& archive, Target& target) {
  if (!archive.ReadByte(control_) && control_ >= 0x01 && control_ <= 0x7F) {
    return ItemEnd::kImageDone;  // the file ends inside a row: keep what was drawn
  }
  const std::uint8_t control = control_;
  if (control == 0x00 || control == 0xFF) return ItemEnd::kRowDone;
  if (control < 0x80) {
    DrawLiteral(control, archive, target);
    return ItemEnd::kNextItem;
  }
  archive.ReadByte(run_);
  control_ = control & 0x7F;
  run_ &= 0x7F;
  DrawSkip(std::size_t{control_} + 1, target);
  DrawLiteral(run_, archive, target);
  return ItemEnd::kNextItem;
}

namespace {

void DecodeImage(const ArchiveIndex& index, std::size_t n, FileStream& archive,
                 PixelDecoder& decoder, Frame& frame) {
  const ImageEntry& entry = index.entries[n];
  archive.Seek(entry.data_offset >= 0 ? entry.data_offset : archive.Size());
  decoder.Decode(entry, index.DataLength(n), archive, frame);
}

}  // namespace

void DrawImage(const ArchiveIndex& index, std::size_t n, FileStream& archive, PixelDecoder& decoder,
               Frame& frame) {
  frame.SetFillColor(kBackground);
  frame.SetSize(index.frame_width, index.frame_height);
  frame.Fill();
  DecodeImage(index, n, archive, decoder, frame);
}

void PassImage(const ArchiveIndex& index, std::size_t n, FileStream& archive,
               PixelDecoder& decoder) {
  Frame nothing;  // 0 x 0: decoding into it draws nothing
  DecodeImage(index, n, archive, decoder, nothing);
}

}  // namespace sprite2bmp
