/*
 * Loads a sprite sheet from its JSON descriptions and their pictures, and gives back single frames
 * from it later. LoadSheet() works through a list of descriptions that grows while the first page
 * is handled; each picture's rows pass through PageCutter, which hands finished cuts to SheetCuts
 * and notes their offsets in SheetPicture::cuts. Frame order, cuts against picture sizes and stray
 * pixels are judged once the pages are all read. LoadedSheet::Cut() then fetches a frame's bytes
 * by its offset, so it is meant for a sheet that LoadSheet() has returned.
 */
#include "sheet/sheet_files.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/pack_error.h"
#include "image/frame_reader.h"
#include "image/png_rows.h"
#include "io/file_stream.h"
#include "io/io_error.h"
#include "io/number_text.h"

namespace sprite2bmp {
namespace {

// The buffer is shrunk to what Read() gave, so a short read leaves no zero bytes at the end. A
// file of exactly 2^31 = 2147483648 bytes still passes; one byte more is refused before the memory
// is taken.
std::vector<std::uint8_t> ReadWhole(FileSystem& fs, const FileName& name) {
  FileStream file = OpenInput(fs, name);
  const std::int64_t size = file.Size();
  if (size > std::int64_t{1} << 31) throw PackError(NameForReport(name) + ": too large a file");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (!bytes.empty()) bytes.resize(file.Read(bytes.data(), bytes.size()));  // no data() when empty
  return bytes;
}

// The box from the top left that `page`'s frames' cuts reach.
struct Reach {
  std::uint64_t right = 0;
  std::uint64_t bottom = 0;
  // The most pixels the picture may have: twice the reach, and at least 2048 x 2048, so that a
  // small sheet cannot make the run decode a huge picture.
  std::uint64_t MaxPixels() const {
    // In 64 bits, since the product of two int edges can pass 2^31. A reach of 3000 x 1000 allows
    // 6000000 pixels; one of 100 x 100 would allow 20000, so the floor of 4194304 applies.
    return std::max<std::uint64_t>(2 * right * bottom, std::uint64_t{2048} * 2048);
  }
};

Reach ReachOf(const SheetPage& page) {
  Reach reach;
  for (const SheetFrame& frame : page.frames) {
    if (frame.cut.Empty()) continue;
    reach.right = std::max(reach.right, static_cast<std::uint64_t>(frame.cut.right));
    reach.bottom = std::max(reach.bottom, static_cast<std::uint64_t>(frame.cut.bottom));
  }
  return reach;
}

// `name`, a file name from the description, beside `json`; names with folders are refused.
FileName Beside(const FileName& json, const std::string& name, const std::string& where) {
  const FileName file = FileNameFromText(name);
  // Folders as this system reads them: on POSIX "a:b.png" is a file's name, as sprite2bmp
  // writes it there.
  if (std::any_of(file.begin(), file.end(),
                  [](FileNameChar c) { return c == '/' || IsFolderSeparator(c); }) ||
      name == "." || name == "..") {
    throw PackError(where + ": \"" + name +
                    "\" names a file in another folder; the sheet's files lie beside it");
  }
  return FolderOf(json) + file;
}

// Why a picture with covered pixels outside every cut does not pack, and what does.
std::string StrayPixelsText(const StrayPixels& stray) {
  std::string text = GroupedNumber(stray.count) +
                     (stray.count == 1 ? " covered pixel lies" : " covered pixels lie") +
                     " outside every frame's box, the first at (" + std::to_string(stray.x) + ", " +
                     std::to_string(stray.y) + ")";
  if (stray.near.empty()) {
    text += ", and no frame has a box on this picture";
  } else {
    // Plural also for a single name when others follow. Two names give: near frames "a" and "b";
    // with more_near set they give: near frames "a", "b" and others.
    text += stray.near.size() > 1 || stray.more_near ? " near frames" : " near frame";
    for (std::size_t i = 0; i < stray.near.size(); ++i) {
      text += (i == 0                                           ? " \""
               : i + 1 == stray.near.size() && !stray.more_near ? " and \""
                                                                : ", \"") +
              stray.near[i] + "\"";
    }
    if (stray.more_near) text += " and others";
  }
  return text +
         "; nothing written (packing takes only each frame's box: to grow a sprite on the "
         "sheet, write it with sprite2bmp --sheet --whole-frames, whose cells are whole "
         "frames, and paint inside its cell)";
}

// A page's rows as they pass: each frame's cut copied out of them and kept once its last row has
// passed, and the stray pixels looked for.
class PageCutter final : public PictureRows {
 public:
  PageCutter(const SheetPage& page, SheetCuts& cuts, SheetPicture& picture)
      : page_(page), cuts_(cuts), picture_(picture) {}

  // Sets all the state anew, so that one cutter can take a second pass: ReadSheetPicture() calls
  // this for the picture read whole, even if the row reader had begun a pass and then declined.
  // Cuts kept by such a first pass stay in SheetCuts unused, as their offsets are dropped here.
  void Start(int width, int height, const std::vector<Color>& palette) override {
    picture_.width = width;
    picture_.height = height;
    picture_.palette = palette;
    picture_.cuts.assign(page_.frames.size(), 0);
    finder_.emplace(page_, width);
    open_.clear();
    waiting_.clear();
    // A cut outside the picture is refused once every page is read (CheckCutWithin()).
    for (std::size_t i = 0; i < page_.frames.size(); ++i) {
      const PixelBox& cut = page_.frames[i].cut;
      // Row() indexes up to cut.right without a test of its own, so a cut that passes the
      // picture's right or bottom edge must not get into waiting_.
      if (!cut.Empty() && cut.right <= width && cut.bottom <= height) waiting_.push_back(i);
    }
    std::stable_sort(waiting_.begin(), waiting_.end(), [&](std::size_t a, std::size_t b) {
      return page_.frames[a].cut.top < page_.frames[b].cut.top;
    });
    next_ = 0;
  }

  // Rows must come from the top down: next_ only moves forward through the frames sorted by top,
  // and an open cut grows by appending. A cut with top 4 and bottom 6 is opened at y = 4 and, as 5
  // + 1 is not below 6, kept and closed at y = 5. Overlapping cuts are open together, each with
  // its own copy of the shared pixels.
  void Row(int y, std::span<const Color> pixels, std::span<const std::uint8_t> entries) override {
    finder_->Row(y, pixels);
    for (; next_ < waiting_.size() && page_.frames[waiting_[next_]].cut.top <= y; ++next_) {
      open_.push_back({waiting_[next_], {}, {}});
    }
    for (auto open = open_.begin(); open != open_.end();) {
      const PixelBox& cut = page_.frames[open->frame].cut;
      for (int x = cut.left; x < cut.right; ++x) {
        const Color color = pixels[static_cast<std::size_t>(x)];
        open->bytes.insert(open->bytes.end(), {RedOf(color), GreenOf(color), BlueOf(color)});
      }
      if (!entries.empty()) {
        open->entries.insert(open->entries.end(), entries.begin() + cut.left,
                             entries.begin() + cut.right);
      }
      if (y + 1 < cut.bottom) {
        ++open;
        continue;
      }
      // Colours first, then the entries: the order that LoadedSheet::Cut() takes apart. A 2 x 2
      // cut of an indexed picture gives 12 bytes of colour and 4 of entries.
      open->bytes.insert(open->bytes.end(), open->entries.begin(), open->entries.end());
      picture_.cuts[open->frame] = cuts_.Put(open->bytes);
      open = open_.erase(open);
    }
  }

  StrayPixels Stray() const { return finder_ ? finder_->Found() : StrayPixels{}; }

 private:
  struct OpenCut {
    std::size_t frame;
    std::vector<std::uint8_t> bytes;  // red, green, blue per pixel, then the entries
    std::vector<std::uint8_t> entries;
  };
  const SheetPage& page_;
  SheetCuts& cuts_;
  SheetPicture& picture_;
  std::optional<StrayPixelFinder> finder_;
  std::vector<std::size_t> waiting_;  // the frames whose first row has not passed, by it
  std::size_t next_ = 0;
  std::vector<OpenCut> open_;
};

// Reads the picture `name` into `rows`: by rows where ReadPngRows() takes it, else whole.
HalfTransparentPixels ReadSheetPicture(FileSystem& fs, const FileName& name, int alpha_threshold,
                                       std::uint64_t max_pixels, PictureRows& rows) {
  {
    // The block ends the stream's life before ReadWhole() opens the same file again. A file above
    // INT_MAX bytes skips the row reader. Of the row reader's errors, only PngRowsDeclined leads
    // to the second read; others go to the caller.
    FileStream file = OpenInput(fs, name);
    if (file.Size() <= INT_MAX) {
      try {
        return ReadPngRows(
            [&](std::uint8_t* out, std::size_t count) { return file.Read(out, count); },
            alpha_threshold, max_pixels, rows);
      } catch (const PngRowsDeclined&) {
        // read whole below, which accepts it or says what is wrong
      }
    }
  }
  FramePixels picture;
  const HalfTransparentPixels half =
      ReadPicture(ReadWhole(fs, name), picture, alpha_threshold, max_pixels);
  rows.Start(picture.width, picture.height, picture.palette);
  const auto width = static_cast<std::size_t>(picture.width);
  for (int y = 0; y < picture.height; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * width;
    rows.Row(y, std::span<const Color>(picture.pixels).subspan(at, width),
             picture.entries.empty()
                 ? std::span<const std::uint8_t>()
                 : std::span<const std::uint8_t>(picture.entries).subspan(at, width));
  }
  return half;
}

}  // namespace

LoadedSheet LoadSheet(FileSystem& fs, const FileName& json, int alpha_threshold,
                      std::uint64_t max_pixels) {
  LoadedSheet sheet;
  sheet.cuts = std::make_unique<SheetCuts>(fs, json);
  sheet.descriptions.push_back(json);
  // By index, and with the name copied, because related pages are appended to descriptions inside
  // the loop, which may move its elements.
  for (std::size_t p = 0; p < sheet.descriptions.size(); ++p) {
    const FileName name = sheet.descriptions[p];
    const std::string shown = NameForReport(name);
    try {
      sheet.pages.push_back(ParseSheetJson(ReadWhole(fs, name)));
    } catch (const SheetError& error) {
      throw PackError(shown + ": " + error.what() + "; nothing written");
    }
    const SheetPage& page = sheet.pages.back();
    const FileName picture_name = Beside(name, page.image, shown);
    for (std::size_t q = 0; q < p; ++q) {
      if (SameFileName(Beside(sheet.descriptions[q], sheet.pages[q].image, ""), picture_name)) {
        throw PackError(shown + ": its picture " + QuotedName(picture_name) + " is also that of " +
                        QuotedName(sheet.descriptions[q]) + "; nothing written");
      }
    }
    SheetPicture& picture = sheet.pictures.emplace_back();
    const Reach reach = ReachOf(page);
    const std::uint64_t page_pixels = std::min(max_pixels, reach.MaxPixels());
    try {
      PageCutter cutter(page, *sheet.cuts, picture);
      const HalfTransparentPixels half =
          ReadSheetPicture(fs, picture_name, alpha_threshold, page_pixels, cutter);
      picture.stray = cutter.Stray();
      if (half.count > 0) {
        throw PackError(NameForReport(picture_name) + ": " + HalfTransparentText(half));
      }
    } catch (const FrameFormatError& error) {
      std::string text = NameForReport(picture_name) + ": " + error.what();
      // Applies when the reach, not max_pixels, set the limit. The case is known by the reader's
      // wording alone, so a change to that message must be made here too.
      if (page_pixels < max_pixels && text.find("a picture has at most") != std::string::npos) {
        text += " here, where the frames listed lie within " + std::to_string(reach.right) + " x " +
                std::to_string(reach.bottom) + "; nothing written";
      }
      throw PackError(text);
    }
    // Only the first description's list is followed. With pages A, B and C, A has to name both B
    // and C; naming C in B alone does not load it.
    if (p == 0) {
      for (const std::string& other : page.related) {
        const FileName related = Beside(name, other, shown);
        // A page named twice would be read, and held, twice.
        for (const FileName& seen : sheet.descriptions) {
          if (SameFileName(seen, related)) {
            throw PackError(
                shown + ": meta.related_multi_packs names " + QuotedName(related) +
                (&seen == &sheet.descriptions.front() ? ", this description itself" : " twice") +
                "; nothing written");
          }
        }
        sheet.descriptions.push_back(related);
      }
    }
  }
  try {
    // Each ref points into its page's frames, so pages must not change from here on. Returning the
    // sheet keeps the pointers good, as a moved vector leaves its elements where they are.
    sheet.frames = OrderSheetFrames(sheet.pages);
    const SheetPage& sized = sheet.pages[sheet.frames.front().page];
    sheet.width = sized.frame_width;
    sheet.height = sized.frame_height;
    // Every cut checked before any frame is packed.
    for (const SheetFrameRef& ref : sheet.frames) {
      // PageCutter skipped a cut that passes its picture's edges and left its offset at 0, so
      // without this check Cut() could fetch another frame's bytes.
      CheckCutWithin(*ref.frame, sheet.pictures[ref.page].width, sheet.pictures[ref.page].height);
    }
  } catch (const SheetError& error) {
    throw PackError(NameForReport(json) + ": " + error.what() + "; nothing written");
  }
  for (std::size_t p = 0; p < sheet.pages.size(); ++p) {
    const StrayPixels& stray = sheet.pictures[p].stray;
    if (stray.count > 0) {
      throw PackError(NameForReport(Beside(sheet.descriptions[p], sheet.pages[p].image, "")) +
                      ": " + StrayPixelsText(stray));
    }
  }
  return sheet;
}

// The first call settles the store: a scratch file, or memory for good if none can be made, as
// no_scratch_ stops further tries. Offsets thus count from 0 in one place, and size_ is both the
// total and the next offset.
std::uint64_t SheetCuts::Put(std::span<const std::uint8_t> bytes) {
  const std::uint64_t at = size_;
  if (!file_ && !no_scratch_) {
    file_ = fs_->CreateScratch(beside_);
    no_scratch_ = !file_;
  }
  if (file_) {
    if (file_->Write(bytes.data(), bytes.size()) != bytes.size()) {
      throw IoError(IoFailure::kWrite, beside_, fs_->LastFailureCause());
    }
  } else {
    memory_.insert(memory_.end(), bytes.begin(), bytes.end());
  }
  size_ += bytes.size();
  return at;
}

// No length is stored with a cut, so the caller must size `out` to match the bytes that were put
// there.
void SheetCuts::Get(std::uint64_t at, std::span<std::uint8_t> out) {
  if (!file_) {
    std::copy_n(memory_.begin() + static_cast<std::ptrdiff_t>(at), out.size(), out.begin());
  } else if (file_->ReadAt(static_cast<std::int64_t>(at), out.data(), out.size()) != out.size()) {
    throw IoError(IoFailure::kWrite, beside_, fs_->LastFailureCause());
  }
}

void LoadedSheet::Cut(const SheetFrameRef& ref, FramePixels& out) {
  const SheetPicture& picture = pictures[ref.page];
  // SheetPicture::cuts goes by position in the page's frames, which the pointer's distance from
  // the first one gives; `ref` must therefore come from this sheet's own frames.
  const std::size_t index = static_cast<std::size_t>(ref.frame - pages[ref.page].frames.data());
  const PixelBox& cut = ref.frame->cut;
  const std::size_t count =
      cut.Empty() ? 0
                  : static_cast<std::size_t>(cut.Width()) * static_cast<std::size_t>(cut.Height());
  const bool indexed = !picture.palette.empty();
  // Three colour bytes per pixel, and one entry more when there is a palette. A 10 x 5 cut has 50
  // pixels: 200 bytes with the entries from 150 on, or 150 bytes and an empty span of entries.
  // PageCutter goes by whether the rows had entries, so palette and entries must be both present
  // or both empty.
  std::vector<std::uint8_t> bytes(count * (indexed ? 4 : 3));
  if (count > 0) cuts->Get(picture.cuts[index], bytes);
  std::vector<Color> colors(count);
  for (std::size_t i = 0; i < count; ++i) {
    colors[i] = MakeColor(bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]);
  }
  PlaceSheetCut(colors, std::span<const std::uint8_t>(bytes).subspan(3 * count), picture.palette,
                *ref.frame, width, height, out);
}

}  // namespace sprite2bmp
