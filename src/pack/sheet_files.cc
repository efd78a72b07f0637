/*
 * Loads a sprite sheet into memory: its description, the further descriptions the first one names,
 * and the picture of each. Descriptions, pages and pictures grow in step, so one index means the
 * same page in all three. Once every page is in, the frames are put in order, their cuts are held
 * against the picture sizes, and covered pixels outside the cuts are refused. Faults of the sheet
 * leave as PackError, with the name of the file concerned in front.
 */
#include "pack/sheet_files.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "image/frame_reader.h"
#include "io/file_stream.h"
#include "io/number_text.h"
#include "pack/pack_run.h"

namespace sprite2bmp {
namespace {

// Refuses a file of more than 2 GiB before any memory is taken for it. The result is cut to the
// bytes actually read, so a short read gives a shorter vector and no zero padding.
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
    // Cuts reaching 3000 x 1000 allow 6,000,000 pixels; cuts reaching 100 x 100 would allow
    // 20,000, so the floor of 4,194,304 applies.
    return std::max<std::uint64_t>(2 * right * bottom, std::uint64_t{2048} * 2048);
  }
};

Reach ReachOf(const SheetPage& page) {
  Reach reach;
  for (const SheetFrame& frame : page.frames) {
    // Empty cuts take nothing from the picture and so do not widen the reach; a page with no other
    // cuts keeps 0 x 0 and gets the floor of MaxPixels().
    if (frame.cut.Empty()) continue;
    reach.right = std::max(reach.right, static_cast<std::uint64_t>(frame.cut.right));
    reach.bottom = std::max(reach.bottom, static_cast<std::uint64_t>(frame.cut.bottom));
  }
  return reach;
}

// `name`, a file name from the description, beside `json`; names with folders are refused.
FileName Beside(const FileName& json, const std::string& name, const std::string& where) {
  // "/" is refused on every system, besides the separators of this one. "." and ".." hold no
  // separator but still name folders, so they are tested by themselves.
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
    // One name with more_near set still takes the plural, as others follow it.
    text += stray.near.size() > 1 || stray.more_near ? " near frames" : " near frame";
    for (std::size_t i = 0; i < stray.near.size(); ++i) {
      // Two names read "a" and "b"; with more_near set they read "a", "b" and others, so that
      // "and" comes once.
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

}  // namespace

LoadedSheet LoadSheet(FileSystem& fs, const FileName& json, int alpha_threshold,
                      std::uint64_t max_pixels) {
  LoadedSheet sheet;
  sheet.descriptions.push_back(json);
  // The list grows during the first pass, so the size is read anew each time and the related
  // descriptions are loaded by the later passes.
  for (std::size_t p = 0; p < sheet.descriptions.size(); ++p) {
    // A copy, not a reference: the push_back() below may move the list's elements while this name
    // is still in use.
    const FileName name = sheet.descriptions[p];
    const std::string shown = NameForReport(name);
    try {
      sheet.pages.push_back(ParseSheetJson(ReadWhole(fs, name)));
    } catch (const SheetError& error) {
      throw PackError(shown + ": " + error.what() + "; nothing written");
    }
    const SheetPage& page = sheet.pages.back();
    const FileName picture_name = Beside(name, page.image, shown);
    // Compares with the pictures of the earlier pages only, which finds each pair once, and does
    // so before the picture is read. Those earlier names have already passed Beside().
    for (std::size_t q = 0; q < p; ++q) {
      if (SameFileName(Beside(sheet.descriptions[q], sheet.pages[q].image, ""), picture_name)) {
        throw PackError(shown + ": its picture " + QuotedName(picture_name) + " is also that of " +
                        QuotedName(sheet.descriptions[q]) + "; nothing written");
      }
    }
    FramePixels& picture = sheet.pictures.emplace_back();
    const Reach reach = ReachOf(page);
    // The caller's limit still holds where the reach would allow more.
    const std::uint64_t page_pixels = std::min(max_pixels, reach.MaxPixels());
    try {
      const HalfTransparentPixels half =
          ReadPicture(ReadWhole(fs, picture_name), picture, alpha_threshold, page_pixels);
      if (half.count > 0) {
        throw PackError(NameForReport(picture_name) + ": " + HalfTransparentText(half));
      }
    } catch (const FrameFormatError& error) {
      std::string text = NameForReport(picture_name) + ": " + error.what();
      // The reach is explained only where it set the limit, not the caller's maximum. The test
      // looks for words of the reader's message, so a change of that wording would silently drop
      // the explanation.
      if (page_pixels < max_pixels && text.find("a picture has at most") != std::string::npos) {
        text += " here, where the frames listed lie within " + std::to_string(reach.right) + " x " +
                std::to_string(reach.bottom) + "; nothing written";
      }
      throw PackError(text);
    }
    // Only the first description's related list is followed; the lists of the others are not read
    // here.
    if (p == 0) {
      for (const std::string& other : page.related) {
        const FileName related = Beside(name, other, shown);
        // A page named twice would be read, and held, twice.
        for (const FileName& seen : sheet.descriptions) {
          if (SameFileName(seen, related)) {
            // The address tells which entry matched: the front one is the description the run was
            // given, any other was added by an earlier name in this list.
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
    sheet.frames = OrderSheetFrames(sheet.pages);
    // The size of the whole sheet is that of the page holding the first frame in order. front()
    // needs at least one frame in the list.
    const SheetPage& sized = sheet.pages[sheet.frames.front().page];
    sheet.width = sized.frame_width;
    sheet.height = sized.frame_height;
    // Every cut checked before any frame is packed.
    for (const SheetFrameRef& ref : sheet.frames) {
      const PixelBox& cut = ref.frame->cut;
      const FramePixels& picture = sheet.pictures[ref.page];
      // right and bottom lie one past the last pixel, so a cut that ends exactly at the picture's
      // edge passes.
      if (!cut.Empty() && (cut.right > picture.width || cut.bottom > picture.height)) {
        FramePixels unused;
        // Called for its refusal of a cut beyond the picture, which the handler below reports; the
        // pixels themselves are not wanted.
        CutSheetFrame(picture, *ref.frame, sheet.width, sheet.height, unused);
      }
    }
  } catch (const SheetError& error) {
    throw PackError(NameForReport(json) + ": " + error.what() + "; nothing written");
  }
  // Runs last, so a cut beyond its picture is reported ahead of stray pixels. The first page with
  // any ends the load.
  for (std::size_t p = 0; p < sheet.pages.size(); ++p) {
    const StrayPixels stray = FindStrayPixels(sheet.pictures[p], sheet.pages[p]);
    if (stray.count > 0) {
      throw PackError(NameForReport(Beside(sheet.descriptions[p], sheet.pages[p].image, "")) +
                      ": " + StrayPixelsText(stray));
    }
  }
  return sheet;
}

}  // namespace sprite2bmp
