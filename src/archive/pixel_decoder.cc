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

// Colours as the BMP file stores them.
struct PixelDecoder::ColorTarget {
  std::uint8_t* row;    // null when the row lies below the frame
  std::int64_t column;  // frame column; 64 bits because hostile rows can run past 2^31
  std::int64_t width;   // frame width
  const StoredColor* colors;
  StoredColor skip_color;

  static ColorTarget Start(const PixelDecoder& decoder, Frame& frame, int y, int x) {
    return {frame.RowOrNull(y), x, frame.Width(), decoder.colors_.data(), decoder.skip_color_};
  }

  // The number of the next `count` pixels that land inside the frame.
  std::size_t Visible(std::size_t count) const {
    if (row == nullptr || column >= width) return 0;
    return static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(count), width - column));
  }
  std::uint8_t* At() const { return row + static_cast<std::size_t>(column) * kBmpBytesPerPixel; }

  // Draws the visible ones of `count` colour indices and moves past all of them.
  void Draw(const std::uint8_t* indices, std::size_t count) {
    const std::size_t visible = Visible(count);
    if (visible > 0) {
      PutPixels(At(), visible, [&](std::size_t i) { return colors[indices[i]]; });
    }
    column += static_cast<std::int64_t>(count);
  }

  // Paints the visible ones of `count` skipped pixels and moves past all of them.
  void Skip(std::size_t count) {
    const std::size_t visible = Visible(count);
    if (visible > 0) PutPixels(At(), visible, [this](std::size_t) { return skip_color; });
    column += static_cast<std::int64_t>(count);
  }
};

// Entries, and whether each pixel is covered.
struct PixelDecoder::EntryTarget {
  std::uint8_t* row;       // null when the row lies below the frame
  std::uint8_t* coverage;  // the row's coverage
  std::int64_t column;
  std::int64_t width;
  std::uint8_t uncovered;

  static EntryTarget Start(const PixelDecoder&, IndexFrame& frame, int y, int x) {
    if (y >= frame.Height() || frame.Width() == 0) return {nullptr, nullptr, x, frame.Width(), 0};
    return {frame.EntryRow(y), frame.CoverageRow(y), x, frame.Width(), frame.UncoveredIndex()};
  }

  std::size_t Visible(std::size_t count) const {
    if (row == nullptr || column >= width) return 0;
    return static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(count), width - column));
  }

  void Draw(const std::uint8_t* indices, std::size_t count) {
    const std::size_t visible = Visible(count);
    if (visible > 0) {
      std::memcpy(row + column, indices, visible);
      std::memset(coverage + column, 1, visible);
    }
    column += static_cast<std::int64_t>(count);
  }

  void Skip(std::size_t count) {
    const std::size_t visible = Visible(count);
    if (visible > 0) {
      std::memset(row + column, uncovered, visible);
      std::memset(coverage + column, 0, visible);
    }
    column += static_cast<std::int64_t>(count);
  }
};

PixelDecoder::PixelDecoder(const ColorTable& colors) : skip_color_(PackedPixel(kBackground)) {
  for (std::size_t i = 0; i < colors.size(); ++i) colors_[i] = PackedPixel(colors[i]);
}

void PixelDecoder::Decode(const ImageEntry& entry, std::int32_t data_length, FileStream& archive,
                          Frame& frame) {
  if (archive_format::IsStored(entry, data_length)) {
    DecodeStored<ColorTarget>(entry, archive, frame);
  } else {
    DecodeRunLength<ColorTarget>(entry, archive, frame);
  }
}

void PixelDecoder::Decode(const ImageEntry& entry, std::int32_t data_length, FileStream& archive,
                          IndexFrame& frame) {
  if (archive_format::IsStored(entry, data_length)) {
    DecodeStored<EntryTarget>(entry, archive, frame);
  } else {
    DecodeRunLength<EntryTarget>(entry, archive, frame);
  }
}

// Reads `count` colour indices and draws the visible ones. Indices past the end of the file
// repeat the last one that arrived.
template <typename Target>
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
  target.Draw(indices, count);
}

template <typename Target, typename Picture>
void PixelDecoder::DecodeStored(const ImageEntry& entry, FileStream& archive, Picture& frame) {
  if (entry.width == 0) return;
  for (int r = 0; r < entry.height; ++r) {
    const int y = entry.y + r;
    Target target = Target::Start(*this, frame, y, entry.x);
    DrawLiteral(entry.width, archive, target);
  }
  frame.MarkDrawn({entry.x, entry.y, entry.x + entry.width, entry.y + entry.height});
}

template <typename Target, typename Picture>
void PixelDecoder::DecodeRunLength(const ImageEntry& entry, FileStream& archive, Picture& frame) {
  // Rows may run past the image's width and the extra row below it: the drawn box grows with
  // every row.
  PixelBox drawn{entry.x, entry.y, entry.x, entry.y};
  // Rows 0 to Height: the row counter is compared before it moves on, so one more row than
  // Height is decoded. Archives rely on it.
  for (int r = 0; r <= entry.height; ++r) {
    const int y = entry.y + r;
    Target target = Target::Start(*this, frame, y, entry.x);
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
template <typename Target>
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
    if (archive_format::EndsRow(control)) {
      row_done = true;
      break;
    }
    if (archive_format::IsLiteral(control)) {
      target.Draw(in, control);
      in += control;
      pixel = in[-1];
      continue;
    }
    target.Skip(archive_format::SkipLength(control));
    control &= 0x7F;  // as the item leaves it for the next image
    run = archive_format::CountAfterSkip(*in++);
    if (run > 0) {
      target.Draw(in, run);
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

template <typename Target>
PixelDecoder::ItemEnd PixelDecoder::DecodeItem(FileStream& archive, Target& target) {
  if (!archive.ReadByte(control_) && !archive_format::EndsRow(control_) &&
      archive_format::IsLiteral(control_)) {
    return ItemEnd::kImageDone;  // the file ends inside a row: keep what was drawn
  }
  const std::uint8_t control = control_;
  if (archive_format::EndsRow(control)) return ItemEnd::kRowDone;
  if (archive_format::IsLiteral(control)) {
    DrawLiteral(control, archive, target);
    return ItemEnd::kNextItem;
  }
  archive.ReadByte(run_);
  control_ = control & 0x7F;  // as the item leaves it for the next image
  run_ = archive_format::CountAfterSkip(run_);
  target.Skip(archive_format::SkipLength(control));
  DrawLiteral(run_, archive, target);
  return ItemEnd::kNextItem;
}

namespace {

template <typename Picture>
void DecodeImage(const ArchiveIndex& index, std::size_t n, FileStream& archive,
                 PixelDecoder& decoder, Picture& frame) {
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

void DrawImage(const ArchiveIndex& index, std::size_t n, FileStream& archive, PixelDecoder& decoder,
               IndexFrame& frame) {
  frame.SetSize(index.frame_width, index.frame_height);
  frame.Clear();
  DecodeImage(index, n, archive, decoder, frame);
}

void PassImage(const ArchiveIndex& index, std::size_t n, FileStream& archive,
               PixelDecoder& decoder) {
  Frame nothing;  // 0 x 0: decoding into it draws nothing
  DecodeImage(index, n, archive, decoder, nothing);
}

}  // namespace sprite2bmp
