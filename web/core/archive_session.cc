// The page's entry to the core: an archive and its two palettes held in memory, with any image
// decoded on request into RGBA pixels. Exported as plain C functions for the page's worker. The
// page learns everything about the archive from here, in the words and JSON of the command line:
// the listing as --list --json prints it, the warnings as sprite2bmp -f png gives them, the names
// of the files, and the sheet's description as --sheet writes it.
//
// The workbench paints palette entries, never colours: an edited frame is held here as its
// entries, drawn through the colour table for the page, written as -f png --indexed writes it,
// and packed as that file, which bmp2sprite reads entry for entry, so an entry survives even
// where another has its colour.
//
// The palette files and the PNG files are made by sprite2bmp's own writers, so that the page's
// downloads equal what --palette-out and -f png write.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_doubts.h"
#include "archive/archive_index.h"
#include "archive/color_table.h"
#include "archive/input_warnings.h"
#include "archive/palette_file.h"
#include "convert/archive_listing.h"
#include "convert/convert_run.h"
#include "engine/json_value.h"
#include "engine/output_name.h"
#include "image/bmp_layout.h"
#include "image/color.h"
#include "image/frame.h"
#include "image/frame_reader.h"
#include "image/index_frame.h"
#include "image/pixel_scale.h"
#include "image/png_encoder.h"
#include "io/file_stream.h"
#include "page_animation.h"
#include "page_archive.h"
#include "page_packing.h"
#include "page_sheet.h"
#include "repack.h"

namespace sprite2bmp {
namespace {

const std::vector<std::size_t> kNoImages;

// The three files as the page hands them over, with their names.
struct PageInputs {
  std::array<Bytes, 3> bytes;  // the first palette, the second, the archive
  InputNames names;
};

// One archive open in the page: what the command line says of it, any image as colours or as
// palette entries, the workbench's edits, and the files the page offers. The sheet, the packing
// and the animation are jobs of their own (page_sheet.h, page_packing.h, page_animation.h).
class ArchiveSession {
 public:
  explicit ArchiveSession(PageInputs inputs)
      : archive_(std::move(inputs.names), {std::move(inputs.bytes[0]), std::move(inputs.bytes[1])},
                 std::move(inputs.bytes[2])),
        index_(archive_.Index()),
        png_names_(archive_.Names().archive, {}, ".png"),
        bmp_names_(archive_.Names().archive, {}, ".bmp"),
        indexed_names_(archive_.Names().archive, {}, ".indexed.png"),
        transparency_(TransparencyOfEntries(archive_.Colors())),
        sheet_(archive_),
        packing_(archive_, transparency_ ? transparency_->uncovered : 0),
        animation_(archive_) {
    if (transparency_) entries_.SetUncoveredIndex(transparency_->uncovered);
  }

  /// What the page shows before any image: {"listing": the document of --list --json without
  /// its images, which Listing() hands out a range at a time, so that a huge archive opens at
  /// once, "refusal": why the page cannot show the file, its header or index not fitting in it
  /// (null when it can), "not_an_archive": why sprite2bmp with options refuses it without
  /// --force, which also looks at the first image's data (null when it does not),
  /// "warnings": [what sprite2bmp -f png warns of, in its words], "stem": the archive's name
  /// without extension and folders, "colours": [[red, green, blue] of entries 0 to 255],
  /// "uncovered": the entry that uncovered pixels hold in an indexed frame (null when no entry is
  /// magenta: frames cannot be painted), "transparent": [the entries drawn transparent, as
  /// -f png --indexed writes them]}.
  const char* Opened() {
    const InputNames& names = archive_.Names();
    const Palettes& palettes = archive_.LoadedPalettes();
    std::vector<InputWarning> warnings = WarningsAboutNames(names);
    for (const InputWarning& warning :
         WarningsAboutInputs({palettes.first_size, palettes.second_size, archive_.Facts()},
                             /*png_files=*/true)) {
      warnings.push_back(warning);
    }
    JsonValue words = JsonValue::Array();
    for (const std::string& text : WarningTexts(warnings, names)) words.Append(text);
    JsonValue colours = JsonValue::Array();
    for (const Color color : palettes.colors) {
      colours.Append(JsonValue::Array()
                         .Append(std::int64_t{RedOf(color)})
                         .Append(std::int64_t{GreenOf(color)})
                         .Append(std::int64_t{BlueOf(color)}));
    }
    JsonValue transparent = JsonValue::Array();
    if (transparency_) {
      for (std::size_t i = 0; i < transparency_->alpha.size(); ++i) {
        if (transparency_->alpha[i] == 0) transparent.Append(static_cast<std::int64_t>(i));
      }
    }
    return Hand(JsonValue::Object()
                    .Set("listing", ListingJson(names.archive, archive_.Facts(), {}, &kNoImages))
                    .Set("refusal", NotAnArchiveJson(0))
                    .Set("not_an_archive", NotAnArchiveJson(1))
                    .Set("warnings", std::move(words))
                    .Set("stem", LastName(png_names_.Whole("")))
                    .Set("colours", std::move(colours))
                    .Set("uncovered", transparency_
                                          ? JsonValue(std::int64_t{transparency_->uncovered})
                                          : JsonValue())
                    .Set("transparent", std::move(transparent))
                    .Text());
  }

  /// Images `first` to `first + count - 1` (those of them there are): {"images": [each as
  /// --list --json lists it], "files": [each one's PNG file name, as -f png names it]}.
  const char* Listing(std::size_t first, std::size_t count) {
    first = std::min<std::size_t>(first, index_.image_count);
    std::vector<std::size_t> images(std::min<std::size_t>(count, index_.image_count - first));
    std::iota(images.begin(), images.end(), first);
    JsonValue files = JsonValue::Array();
    for (const std::size_t n : images) files.Append(LastName(png_names_.For(n)));
    return Hand(JsonValue::Object()
                    .Set("images", ListingImagesJson(archive_.Facts(), {}, &images))
                    .Set("files", std::move(files))
                    .Text());
  }

  /// Parses on until `count` images (at most all) have been passed once; returns how many have.
  std::size_t Scan(std::size_t count) { return archive_.Scan(count); }

  /// Image n's pixels, row by row from the top, 4 bytes each: red, green, blue and an alpha of
  /// 0 where the colour is the background; an edited image as edited. Valid until the next call.
  const std::uint8_t* Decode(std::size_t n) {
    if (n >= index_.image_count) return nullptr;
    if (const auto edit = edits_.find(n); edit != edits_.end()) return EntriesToRgba(edit->second);
    archive_.Draw(n, frame_);
    return ToRgba();
  }

  /// Image n's palette entries, row by row from the top, the uncovered entry where nothing
  /// covers a pixel; an edited image as edited. Null past the last image or when no entry is
  /// magenta. Valid until the next call.
  const std::uint8_t* Entries(std::size_t n) {
    if (n >= index_.image_count || !transparency_) return nullptr;
    if (const auto edit = edits_.find(n); edit != edits_.end()) return edit->second.data();
    archive_.Draw(n, entries_);
    return entries_.Rows().top;
  }

  /// Room for image n's edited entries, as Entries() gives them, which the page overwrites;
  /// image n is edited from then on. Null where Entries() is.
  std::uint8_t* Edit(std::size_t n) {
    const std::uint8_t* entries = Entries(n);
    if (!entries) return nullptr;
    auto [edit, added] = edits_.try_emplace(n);
    if (added) edit->second.assign(entries, entries + archive_.FrameArea());
    return edit->second.data();
  }

  /// Image n is the archive's again.
  void Unedit(std::size_t n) { edits_.erase(n); }

  /// See PageSheet::Measure().
  std::size_t MeasureSheet(std::size_t count) { return sheet_.Measure(count); }

  /// PageSheet::Layout(), with piece() the text of STEM.json (empty when the list is refused);
  /// null before every image is measured.
  const char* Sheet(const std::string& frames, int scale) {
    std::string description;
    std::string layout = sheet_.Layout(frames, scale, description);
    piece_.assign(description.begin(), description.end());
    return layout.empty() ? nullptr : Hand(std::move(layout));
  }

  /// Piece() holds the sheet's picture: see PageSheet::Png().
  bool SheetPng(const std::string& frames, int scale) { return sheet_.Png(frames, scale, piece_); }

  /// PagePacking::Pack() of `dropped` and of each edited image as its indexed PNG file,
  /// STEM_N.png, unless a file dropped for the same image replaces it.
  const char* Repack(std::vector<DroppedFile> dropped, const RepackOptions& options) {
    const std::size_t given = dropped.size();
    for (const auto& [n, edit] : edits_) {
      const std::size_t image = n;
      const bool replaced =
          std::any_of(dropped.begin(), dropped.begin() + static_cast<std::ptrdiff_t>(given),
                      [&](const DroppedFile& file) {
                        return png_names_.NumberOf(file.name) == image ||
                               bmp_names_.NumberOf(file.name) == image;
                      });
      if (replaced) continue;
      DroppedFile& file = dropped.emplace_back();
      file.name = LastName(png_names_.For(n));
      EncodeEntries(edit, file.bytes);
    }
    return Hand(packing_.Pack(dropped, options));
  }

  /// The archive the last Repack() made; empty when it refused.
  const Bytes& Repacked() const { return packing_.Packed(); }

  /// See PagePacking::Diff().
  const std::uint8_t* RepackDiff(std::size_t n) { return packing_.Diff(n); }

  /// Image n's indexed PNG file name: -f png --indexed names it as -f png does, so the page,
  /// which offers both, gives the indexed one its own: STEM_N.indexed.png.
  const char* IndexedName(std::size_t n) { return Hand(LastName(indexed_names_.For(n))); }

  /// See PageAnimation::Begin(); Piece() holds the first bytes.
  std::size_t AnimationBegin(std::size_t first, std::size_t last, unsigned fps) {
    return animation_.Begin(first, last, fps, piece_);
  }

  /// See PageAnimation::Add(); Piece() holds the bytes.
  std::size_t AnimationAdd(std::size_t from, std::size_t to) {
    return animation_.Add(from, to, piece_);
  }

  /// Piece() holds the colour table as --palette-out writes it into STEM.gpl or STEM.act, the
  /// archive's stem with the extension of `kind`.
  void PaletteFile(PaletteFileKind kind) {
    const FileName name = png_names_.Whole(kind == PaletteFileKind::kGimp ? ".gpl" : ".act");
    piece_ = PaletteFileBytes(archive_.Colors(), kind, name);
  }

  /// Piece() holds image n as sprite2bmp -f png --indexed --scale `scale` writes it: an 8-bit
  /// indexed PNG whose palette is the colour table, or, when the table has no magenta entry for
  /// the uncovered pixels, the colour PNG file it writes instead. An edited image as edited.
  /// False, and nothing made, past the last image, when the frames have no pixels (no file is
  /// written then) or when --scale would refuse `scale`.
  bool IndexedPng(std::size_t n, int scale) {
    if (!transparency_) return FramePng(n, scale);
    if (!WritesPng(n, scale)) return false;
    const IndexRows rows{index_.frame_width, index_.frame_height, Entries(n), index_.frame_width};
    encoder_.EncodeEntries(ScaleEntries(rows, scale, scaled_), archive_.Colors(),
                           transparency_->alpha, piece_);
    return true;
  }

  /// Piece() holds image n as sprite2bmp -f png --scale `scale` writes it. False, and nothing
  /// made, past the last image, when the frames have no pixels (no file is written then) or
  /// when --scale would refuse `scale`.
  bool FramePng(std::size_t n, int scale) {
    if (!WritesPng(n, scale)) return false;
    archive_.Draw(n, frame_);
    encoder_.Encode(ScalePixels(frame_.Rows(), scale, scaled_), kBackground, piece_);
    return true;
  }

  /// The files sprite2bmp -f png --frames `text` --scale `scale` writes (every image for an
  /// empty text): {"frames": the numbers of their images, ascending (none when the frames have
  /// no pixels), "error": what sprite2bmp says of the list or the scale, without the program's
  /// name (null when it takes both)}.
  const char* Frames(const std::string& text, int scale) {
    std::string error;
    const std::optional<std::vector<std::size_t>> chosen = archive_.Chosen(text, scale, error);
    JsonValue frames = JsonValue::Array();
    if (chosen && index_.FrameHasPixels()) {
      for (const std::size_t n : *chosen) frames.Append(static_cast<std::int64_t>(n));
    }
    return Hand(JsonValue::Object()
                    .Set("frames", std::move(frames))
                    .Set("error", chosen ? JsonValue() : JsonValue(error))
                    .Text());
  }

  /// The bytes the last AnimationBegin(), AnimationAdd(), PaletteFile(), IndexedPng(),
  /// FramePng() or SheetPng() made.
  const Bytes& Piece() const { return piece_; }

 private:
  // Keeps `text` as the last text handed out, valid until the next.
  const char* Hand(std::string text) {
    text_ = std::move(text);
    return text_.c_str();
  }

  // NotAnArchive() for the first `images` images, or null.
  JsonValue NotAnArchiveJson(std::size_t images) const {
    const std::string why =
        NotAnArchive(archive_.Names().archive, index_, archive_.Facts().archive_size, images);
    return why.empty() ? JsonValue() : JsonValue(why);
  }

  // Whether -f png --scale `scale` writes a file for image n.
  bool WritesPng(std::size_t n, int scale) const {
    return n < index_.image_count && index_.FrameHasPixels() && ScaleRefusal(scale).empty();
  }

  // A frame's entries as -f png --indexed writes them; needs transparency_.
  void EncodeEntries(const Bytes& entries, Bytes& out) {
    const IndexRows rows{index_.frame_width, index_.frame_height, entries.data(),
                         index_.frame_width};
    encoder_.EncodeEntries(rows, archive_.Colors(), transparency_->alpha, out);
  }

  // Entries drawn through the colour table, as ToRgba() draws a decoded frame.
  const std::uint8_t* EntriesToRgba(const Bytes& entries) {
    rgba_.resize(entries.size() * 4);
    std::uint8_t* out = rgba_.data();
    for (const std::uint8_t entry : entries) {
      const Color color = archive_.Colors()[entry];
      *out++ = RedOf(color);
      *out++ = GreenOf(color);
      *out++ = BlueOf(color);
      *out++ = color == kBackground ? 0 : 255;
    }
    return rgba_.data();
  }

  const std::uint8_t* ToRgba() {
    const std::size_t width = static_cast<std::size_t>(frame_.Width());
    const std::size_t height = static_cast<std::size_t>(frame_.Height());
    rgba_.resize(width * height * 4);
    std::uint8_t* out = rgba_.data();
    for (std::size_t y = 0; y < height; ++y) {
      const std::uint8_t* in = frame_.Row(static_cast<int>(y));
      for (std::size_t x = 0; x < width; ++x, in += kBmpBytesPerPixel, out += 4) {
        const Color color = PixelAt(in);
        out[0] = RedOf(color);
        out[1] = GreenOf(color);
        out[2] = BlueOf(color);
        out[3] = color == kBackground ? 0 : 255;
      }
    }
    return rgba_.data();
  }

  PageArchive archive_;
  const ArchiveIndex& index_;
  OutputNames png_names_;
  OutputNames bmp_names_;
  OutputNames indexed_names_;
  std::optional<EntryTransparency> transparency_;  // none when no entry is magenta
  PageSheet sheet_;
  PagePacking packing_;
  PageAnimation animation_;
  std::map<std::size_t, Bytes> edits_;  // image -> its edited entries
  Frame frame_;
  IndexFrame entries_;  // for pictures of palette entries
  std::vector<std::uint8_t> rgba_;
  std::string text_;  // the last text handed out
  PngEncoder encoder_;
  Bytes scaled_;  // a frame enlarged
  Bytes piece_;   // the last bytes handed out
};

// The inputs handed over from JavaScript before s2b_open().
PageInputs pending;
// The files dropped for the next s2b_repack().
std::vector<DroppedFile> dropped;

// The first `size` bytes of input 3, where a text such as a --frames list is handed over.
std::string PendingText(std::size_t size) {
  const FileName& text = pending.names.first_palette;
  return {text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(size, text.size()))};
}

}  // namespace
}  // namespace sprite2bmp

using sprite2bmp::ArchiveSession;

extern "C" {

/// Room for input `which` of `size` bytes: 0 the first palette, 1 the second, 2 the archive;
/// 3, 4 and 5 their names in UTF-8.
EMSCRIPTEN_KEEPALIVE std::uint8_t* s2b_input(int which, std::size_t size) {
  auto& pending = sprite2bmp::pending;
  if (which < 3) {
    auto& bytes = pending.bytes.at(static_cast<std::size_t>(which));
    bytes.assign(size, 0);
    return bytes.data();
  }
  const std::array<sprite2bmp::FileName*, 3> names = {
      &pending.names.first_palette, &pending.names.second_palette, &pending.names.archive};
  sprite2bmp::FileName& name = *names.at(static_cast<std::size_t>(which - 3));
  name.assign(size, '\0');
  return reinterpret_cast<std::uint8_t*>(name.data());
}

/// The colour table that inputs 0 and 1, the palettes, give as sprite2bmp reads them: red, green
/// and blue of entries 0 to 255. The inputs stay for s2b_open().
EMSCRIPTEN_KEEPALIVE const std::uint8_t* s2b_colours() {
  static std::array<std::uint8_t, 3 * 256> table;
  const sprite2bmp::ColorTable colors =
      sprite2bmp::ReadPalettes([](int which) {
        return sprite2bmp::InMemory(sprite2bmp::pending.bytes.at(static_cast<std::size_t>(which)));
      }).colors;
  for (std::size_t i = 0; i < colors.size(); ++i) {
    table[3 * i] = sprite2bmp::RedOf(colors[i]);
    table[3 * i + 1] = sprite2bmp::GreenOf(colors[i]);
    table[3 * i + 2] = sprite2bmp::BlueOf(colors[i]);
  }
  return table.data();
}

/// What the page offers as the command line does: {"palette_bytes": the size of a whole palette
/// file, "fps": {"lowest", "highest", "default"}: the frame rates --fps takes, "scale": the
/// largest factor --scale takes}.
EMSCRIPTEN_KEEPALIVE const char* s2b_facts() {
  static const std::string text =
      sprite2bmp::JsonValue::Object()
          .Set("palette_bytes", std::int64_t{sprite2bmp::PaletteReader::kFullFileSize})
          .Set("fps", sprite2bmp::JsonValue::Object()
                          .Set("lowest", std::int64_t{sprite2bmp::kMinAnimationFps})
                          .Set("highest", std::int64_t{sprite2bmp::kMaxAnimationFps})
                          .Set("default", std::int64_t{sprite2bmp::kDefaultAnimationFps}))
          .Set("scale", std::int64_t{sprite2bmp::kMaxScale})
          .Set("alpha_threshold", std::int64_t{sprite2bmp::kMaxAlphaThreshold})
          .Text();
  return text.c_str();
}

/// Whether input 2, named by input 5, can be an archive, from its header and index alone (no
/// listing is made): {"not_an_archive": why sprite2bmp refuses it, looking at the first image's
/// data too, or null, "image_count": the images its header announces}. Takes the input.
EMSCRIPTEN_KEEPALIVE const char* s2b_probe() {
  static std::string text;
  auto& pending = sprite2bmp::pending;
  sprite2bmp::FileStream archive = sprite2bmp::InMemory(std::move(pending.bytes[2]));
  pending.bytes[2].clear();
  const sprite2bmp::ArchiveFacts facts = sprite2bmp::ReadArchiveFacts(archive);
  const std::string why =
      sprite2bmp::NotAnArchive(pending.names.archive, facts.index, facts.archive_size, 1);
  text =
      sprite2bmp::JsonValue::Object()
          .Set("not_an_archive", why.empty() ? sprite2bmp::JsonValue() : sprite2bmp::JsonValue(why))
          .Set("image_count", static_cast<std::int64_t>(facts.index.image_count))
          .Text();
  return text.c_str();
}

/// Opens the session over the inputs, which it takes.
EMSCRIPTEN_KEEPALIVE ArchiveSession* s2b_open() {
  auto* session = new ArchiveSession(std::move(sprite2bmp::pending));
  sprite2bmp::pending = {};
  return session;
}

EMSCRIPTEN_KEEPALIVE void s2b_close(ArchiveSession* session) { delete session; }

EMSCRIPTEN_KEEPALIVE const char* s2b_opened(ArchiveSession* session) { return session->Opened(); }

EMSCRIPTEN_KEEPALIVE const char* s2b_listing(ArchiveSession* session, std::size_t first,
                                             std::size_t count) {
  return session->Listing(first, count);
}

EMSCRIPTEN_KEEPALIVE std::size_t s2b_scan(ArchiveSession* session, std::size_t count) {
  return session->Scan(count);
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* s2b_decode(ArchiveSession* session, std::size_t n) {
  return session->Decode(n);
}

EMSCRIPTEN_KEEPALIVE std::size_t s2b_sheet_measure(ArchiveSession* session, std::size_t count) {
  return session->MeasureSheet(count);
}

/// Sheet() of the images --frames takes (the list's `size` bytes given as input 3), --scale
/// `scale`.
EMSCRIPTEN_KEEPALIVE const char* s2b_sheet(ArchiveSession* session, std::size_t size, int scale) {
  return session->Sheet(sprite2bmp::PendingText(size), scale);
}

/// Adds a dropped file for the next s2b_repack(), with room for its name of `name_size` bytes
/// (UTF-8) and its `size` bytes; returns its number for s2b_dropped_name() and s2b_dropped_bytes().
EMSCRIPTEN_KEEPALIVE std::size_t s2b_drop(std::size_t name_size, std::size_t size) {
  auto& file = sprite2bmp::dropped.emplace_back();
  file.name.assign(name_size, '\0');
  file.bytes.assign(size, 0);
  return sprite2bmp::dropped.size() - 1;
}

EMSCRIPTEN_KEEPALIVE char* s2b_dropped_name(std::size_t which) {
  return sprite2bmp::dropped.at(which).name.data();
}

EMSCRIPTEN_KEEPALIVE std::uint8_t* s2b_dropped_bytes(std::size_t which) {
  return sprite2bmp::dropped.at(which).bytes.data();
}

/// Packs the archive with the files dropped since the last call, which it takes, as bmp2sprite
/// with --nearest when `nearest` and --alpha-threshold `alpha_threshold` when it is not negative.
EMSCRIPTEN_KEEPALIVE const char* s2b_repack(ArchiveSession* session, bool nearest,
                                            int alpha_threshold) {
  std::vector<sprite2bmp::DroppedFile> files = std::move(sprite2bmp::dropped);
  sprite2bmp::dropped.clear();
  return session->Repack(std::move(files), {nearest, alpha_threshold});
}

/// Image n's palette entries (width x height bytes); null when frames cannot be painted.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* s2b_entries(ArchiveSession* session, std::size_t n) {
  return session->Entries(n);
}

/// Room for image n's edited entries, which the page fills; null where s2b_entries() is.
EMSCRIPTEN_KEEPALIVE std::uint8_t* s2b_edit(ArchiveSession* session, std::size_t n) {
  return session->Edit(n);
}

EMSCRIPTEN_KEEPALIVE void s2b_unedit(ArchiveSession* session, std::size_t n) { session->Unedit(n); }

EMSCRIPTEN_KEEPALIVE const char* s2b_indexed_name(ArchiveSession* session, std::size_t n) {
  return session->IndexedName(n);
}

/// Image n's pixels that the last s2b_repack()'s archive changed: 1 each, width x height bytes.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* s2b_repack_diff(ArchiveSession* session, std::size_t n) {
  return session->RepackDiff(n);
}

/// The archive the last s2b_repack() made: its size is in that call's answer.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* s2b_repacked(ArchiveSession* session) {
  return session->Repacked().data();
}

/// Begins the animation of images first to last at `fps`; returns its number of frames, 0 when
/// there is none. Its first bytes are the piece.
EMSCRIPTEN_KEEPALIVE std::size_t s2b_animation_begin(ArchiveSession* session, std::size_t first,
                                                     std::size_t last, unsigned fps) {
  return session->AnimationBegin(first, last, fps);
}

/// Makes the animation's frames `from` to `to` - 1, their bytes the piece; returns where they end.
EMSCRIPTEN_KEEPALIVE std::size_t s2b_animation_add(ArchiveSession* session, std::size_t from,
                                                   std::size_t to) {
  return session->AnimationAdd(from, to);
}

/// Makes the colour table's file the piece: 0 a GIMP palette, 1 an Adobe colour table.
EMSCRIPTEN_KEEPALIVE void s2b_palette_file(ArchiveSession* session, int adobe) {
  session->PaletteFile(adobe != 0 ? sprite2bmp::PaletteFileKind::kAdobe
                                  : sprite2bmp::PaletteFileKind::kGimp);
}

/// Makes image n as -f png --indexed writes it the piece; false when no file would be written.
EMSCRIPTEN_KEEPALIVE bool s2b_indexed_png(ArchiveSession* session, std::size_t n, int scale) {
  return session->IndexedPng(n, scale);
}

EMSCRIPTEN_KEEPALIVE bool s2b_frame_png(ArchiveSession* session, std::size_t n, int scale) {
  return session->FramePng(n, scale);
}

/// The files -f png --frames LIST --scale `scale` writes, the list's `size` bytes (UTF-8) given
/// as input 3: see ArchiveSession::Frames().
EMSCRIPTEN_KEEPALIVE const char* s2b_frames(ArchiveSession* session, std::size_t size, int scale) {
  return session->Frames(sprite2bmp::PendingText(size), scale);
}

/// The sheet's picture of the images --frames takes (the list's `size` bytes given as input 3),
/// --scale `scale`.
EMSCRIPTEN_KEEPALIVE bool s2b_sheet_png(ArchiveSession* session, std::size_t size, int scale) {
  return session->SheetPng(sprite2bmp::PendingText(size), scale);
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* s2b_piece(ArchiveSession* session) {
  return session->Piece().data();
}

EMSCRIPTEN_KEEPALIVE std::size_t s2b_piece_size(ArchiveSession* session) {
  return session->Piece().size();
}

}  // extern "C"
