// The page's entry to the core: an archive and its two palettes held in memory, with any image
// decoded on request into RGBA pixels. Exported as plain C functions for the page's worker. The
// page learns everything about the archive from here, in the words and JSON of the command line:
// the listing as --list --json prints it, the warnings as sprite2bmp -f png gives them, the names
// of the files, and the sheet's description as --sheet writes it.
//
// The decoder carries its kept values from one image to the next, so image n decodes exactly only
// from the state the images before it left. A first pass parses images without drawing and keeps
// a copy of the decoder every kCheckpointEvery images; any image is then at most that many parses
// away, and memory stays small however many images the index claims.
//
// The sprite sheet is laid out here as the command line lays it out: every image is decoded in
// order once to measure its visible box, then LayOutSheet() places the boxes. The page draws the
// trimmed images onto the sheet itself, so that no second copy of a sheet of up to 1 GiB is made.
//
// Edited frames dropped on the page go back into an archive through bmp2sprite's checks and run
// (repack.h), the frames not dropped drawn here as sprite2bmp writes them.
//
// The workbench paints palette entries, never colours: an edited frame is held here as its
// entries, drawn through the colour table for the page, written as -f png --indexed writes it,
// and packed as that file, which bmp2sprite reads entry for entry, so an entry survives even
// where another has its colour.
//
// The animation and the palette files are made by sprite2bmp's own writers, so that the page's
// downloads equal what --animate and --palette-out write. The animation is handed out a few
// frames at a time, as the command line writes it, so that memory never holds it whole.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_doubts.h"
#include "archive/archive_index.h"
#include "archive/color_table.h"
#include "archive/input_warnings.h"
#include "archive/palette_file.h"
#include "archive/pixel_decoder.h"
#include "cli/frame_list.h"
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
#include "io/memory_file.h"
#include "repack.h"
#include "sheet/sheet_json.h"
#include "sheet/sheet_layout.h"
#include "sheet/sheet_painter.h"

namespace sprite2bmp {
namespace {

constexpr std::size_t kCheckpointEvery = 64;
const std::vector<std::size_t> kNoImages;

using Bytes = std::vector<std::uint8_t>;

FileStream InMemory(Bytes bytes) {
  return FileStream(std::make_unique<MemoryFile>(std::move(bytes)));
}

// A PNG file made in memory.
class BytesSink final : public PngSink {
 public:
  explicit BytesSink(Bytes& bytes) : bytes_(bytes) { bytes_.clear(); }
  void Append(std::span<const std::uint8_t> bytes) override {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }
  void Overwrite(std::int64_t offset, std::span<const std::uint8_t> bytes) override {
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + offset);
  }

 private:
  Bytes& bytes_;
};

// The three files as the page hands them over, with their names.
struct PageInputs {
  std::array<Bytes, 3> bytes;  // the first palette, the second, the archive
  InputNames names;
};

class ArchiveSession {
 public:
  explicit ArchiveSession(PageInputs inputs)
      : names_(std::move(inputs.names)),
        palette_bytes_{std::move(inputs.bytes[0]), std::move(inputs.bytes[1])},
        palettes_(ReadPalettes(
            [&](int which) { return InMemory(palette_bytes_[static_cast<std::size_t>(which)]); })),
        start_(palettes_.colors),
        scanner_(start_),
        cursor_(start_),
        archive_bytes_(std::make_shared<const Bytes>(std::move(inputs.bytes[2]))),
        archive_(FileStream(std::make_unique<SharedFile>(archive_bytes_))),
        facts_(ReadArchiveFacts(archive_)),
        index_(facts_.index),
        png_names_(names_.archive, {}, ".png"),
        bmp_names_(names_.archive, {}, ".bmp"),
        indexed_names_(names_.archive, {}, ".indexed.png"),
        transparency_(TransparencyOfEntries(palettes_.colors)) {
    if (transparency_) {
      entries_.SetUncoveredIndex(transparency_->uncovered);
      packed_entries_.SetUncoveredIndex(transparency_->uncovered);
    }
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
    std::vector<InputWarning> warnings = WarningsAboutNames(names_);
    for (const InputWarning& warning : WarningsAboutInputs(
             {palettes_.first_size, palettes_.second_size, facts_}, /*png_files=*/true)) {
      warnings.push_back(warning);
    }
    JsonValue words = JsonValue::Array();
    for (const std::string& text : WarningTexts(warnings, names_)) words.Append(text);
    JsonValue colours = JsonValue::Array();
    for (const Color color : palettes_.colors) {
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
    text_ = JsonValue::Object()
                .Set("listing", ListingJson(names_.archive, facts_, {}, &kNoImages))
                .Set("refusal", NotAnArchiveJson(0))
                .Set("not_an_archive", NotAnArchiveJson(1))
                .Set("warnings", std::move(words))
                .Set("stem", LastName(png_names_.Whole("")))
                .Set("colours", std::move(colours))
                .Set("uncovered", transparency_ ? JsonValue(std::int64_t{transparency_->uncovered})
                                                : JsonValue())
                .Set("transparent", std::move(transparent))
                .Text();
    return text_.c_str();
  }

  /// Images `first` to `first + count - 1` (those of them there are): {"images": [each as
  /// --list --json lists it], "files": [each one's PNG file name, as -f png names it]}.
  const char* Listing(std::size_t first, std::size_t count) {
    first = std::min<std::size_t>(first, index_.image_count);
    std::vector<std::size_t> images(std::min<std::size_t>(count, index_.image_count - first));
    std::iota(images.begin(), images.end(), first);
    JsonValue files = JsonValue::Array();
    for (const std::size_t n : images) files.Append(LastName(png_names_.For(n)));
    text_ = JsonValue::Object()
                .Set("images", ListingImagesJson(facts_, {}, &images))
                .Set("files", std::move(files))
                .Text();
    return text_.c_str();
  }

  // NotAnArchive() for the first `images` images, or null.
  JsonValue NotAnArchiveJson(std::size_t images) const {
    const std::string why = NotAnArchive(names_.archive, index_, facts_.archive_size, images);
    return why.empty() ? JsonValue() : JsonValue(why);
  }

  /// Parses on until `count` images (at most all) have been passed once; returns how many have.
  std::size_t Scan(std::size_t count) {
    count = std::min<std::size_t>(count, index_.image_count);
    while (scanned_ < count) ScanOne();
    return scanned_;
  }

  /// Image n's pixels, row by row from the top, 4 bytes each: red, green, blue and an alpha of
  /// 0 where the colour is the background; an edited image as edited. Valid until the next call.
  const std::uint8_t* Decode(std::size_t n) {
    if (n >= index_.image_count) return nullptr;
    if (const auto edit = edits_.find(n); edit != edits_.end()) return EntriesToRgba(edit->second);
    Draw(n);
    return ToRgba();
  }

  /// Image n's palette entries, row by row from the top, the uncovered entry where nothing
  /// covers a pixel; an edited image as edited. Null past the last image or when no entry is
  /// magenta. Valid until the next call.
  const std::uint8_t* Entries(std::size_t n) {
    if (n >= index_.image_count || !transparency_) return nullptr;
    if (const auto edit = edits_.find(n); edit != edits_.end()) return edit->second.data();
    Draw(n, entries_);
    const IndexRows rows = entries_.Rows();
    return rows.top;
  }

  /// Room for image n's edited entries, as Entries() gives them, which the page overwrites;
  /// image n is edited from then on. Null where Entries() is.
  std::uint8_t* Edit(std::size_t n) {
    if (!Entries(n)) return nullptr;
    auto [edit, added] = edits_.try_emplace(n);
    if (added) {
      const IndexRows rows = entries_.Rows();
      edit->second.assign(rows.top, rows.top + FrameArea());
    }
    return edit->second.data();
  }

  /// Image n is the archive's again.
  void Unedit(std::size_t n) { edits_.erase(n); }

  /// Decodes on in image order until `count` images (at most all) have their visible box
  /// measured for the sheet; returns how many have.
  std::size_t MeasureSheet(std::size_t count) {
    count = std::min<std::size_t>(count, index_.image_count);
    visible_.resize(index_.image_count);
    for (; measured_ < count; ++measured_) {
      Draw(measured_);
      visible_[measured_] = frame_.VisibleBox(kBackground);
    }
    return measured_;
  }

  /// Once every image is measured, the sheet of the images --frames `frames` takes, as
  /// sprite2bmp --sheet --frames FRAMES --scale `scale` writes it: {"width", "height", "refusal":
  /// what sprite2bmp says of the list or of a sheet too large (null when neither), "frames": per
  /// image on it its number ("frame"), its "visible" box in the frame and its "place" on the
  /// sheet before scaling, each {"x", "y", "w", "h"}, "json": the text of STEM.json, and "image"
  /// and "description": the names of the two files}. Null before.
  const char* Sheet(const std::string& frames, int scale) {
    if (measured_ < index_.image_count) return nullptr;
    std::string error;
    std::optional<std::vector<std::size_t>> chosen = Chosen(frames, error);
    if (chosen && (scale < 1 || scale > kMaxScale)) {
      error = "--scale takes 1 to " + std::to_string(kMaxScale);
      chosen.reset();
    }
    if (!chosen) {
      text_ = JsonValue::Object().Set("refusal", error).Text();
      return text_.c_str();
    }
    std::vector<PixelBox> visible;
    visible.reserve(chosen->size());
    for (const std::size_t n : *chosen) visible.push_back(visible_[n]);
    const SheetLayout layout = LayOutSheet(visible);
    JsonValue places = JsonValue::Array();
    for (std::size_t k = 0; k < visible.size(); ++k) {
      places.Append(JsonValue::Object()
                        .Set("frame", static_cast<std::int64_t>((*chosen)[k]))
                        .Set("visible", BoxJson(visible[k]))
                        .Set("place", BoxJson(layout.places[k])));
    }
    const FileName image = png_names_.Whole(".png");
    const auto side = static_cast<std::uint64_t>(scale);
    const std::uint64_t pixels = static_cast<std::uint64_t>(layout.width) *
                                 static_cast<std::uint64_t>(layout.height) * side * side;
    text_ =
        JsonValue::Object()
            .Set("width", std::int64_t{layout.width} * scale)
            .Set("height", std::int64_t{layout.height} * scale)
            .Set("refusal", pixels > SheetTooLargeError::kMaxPixels
                                ? JsonValue(SheetTooLargeMessage(names_.archive, pixels))
                                : JsonValue())
            .Set("frames", std::move(places))
            .Set("image", LastName(image))
            .Set("description", LastName(png_names_.Whole(".json")))
            .Set("json", SheetJson(names_.archive, image, index_, visible, layout, &*chosen, scale))
            .Text();
    return text_.c_str();
  }

  /// Packs the archive with `dropped` in place of the frames of their numbers, as bmp2sprite
  /// would: {"status": its exit code, "messages": what it says, "changes": per dropped file what
  /// it changes (RepackResult)}. With status 0, Repacked() holds the archive.
  /// Each edited image goes in as its indexed PNG file, STEM_N.png, unless a file dropped for
  /// the same image replaces it.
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
    RepackSource source{names_,
                        palette_bytes_[0],
                        palette_bytes_[1],
                        archive_bytes_,
                        index_.image_count,
                        [this](std::size_t n) {
                          Draw(n);
                          return frame_.BmpFile();
                        }};
    RepackResult result = sprite2bmp::Repack(source, dropped, options);
    JsonValue messages = JsonValue::Array();
    for (const std::string& message : result.messages) messages.Append(message);
    repacked_ = std::move(result.archive);
    std::set<std::size_t> given_frames;
    for (const DroppedFile& file : dropped) {
      for (const OutputNames* names : {&png_names_, &bmp_names_}) {
        if (const auto n = names->NumberOf(file.name); n && *n < index_.image_count) {
          given_frames.insert(*n);
        }
      }
    }
    text_ = JsonValue::Object()
                .Set("status", std::int64_t{result.status})
                .Set("messages", std::move(messages))
                .Set("changes", std::move(result.changes))
                .Set("changed_frames", ChangedFrames(given_frames))
                .Set("size", static_cast<std::int64_t>(repacked_.size()))
                .Text();
    return text_.c_str();
  }

  /// Of `frames`, in order, those whose entries the packed archive changes: [{"frame": n,
  /// "pixels": how many}], read back from the packed archive as RepackDiff() reads it, so that
  /// a pixel painted with another entry of the same colour counts too.
  JsonValue ChangedFrames(const std::set<std::size_t>& frames) {
    JsonValue changed = JsonValue::Array();
    if (repacked_.empty()) return changed;
    FileStream packed = InMemory(repacked_);
    const ArchiveFacts facts = ReadArchiveFacts(packed);
    if (facts.index.frame_width != index_.frame_width ||
        facts.index.frame_height != index_.frame_height) {
      return changed;
    }
    ImageDrawer drawer(facts.index, packed, palettes_.colors);
    for (const std::size_t n : frames) {
      if (n >= facts.index.image_count) break;
      const std::int64_t pixels = EntriesChanged(drawer, n);
      if (pixels > 0) {
        changed.Append(
            JsonValue::Object().Set("frame", static_cast<std::int64_t>(n)).Set("pixels", pixels));
      }
    }
    return changed;
  }

  /// Image n's indexed PNG file name: -f png --indexed names it as -f png does, so the page,
  /// which offers both, gives the indexed one its own: STEM_N.indexed.png.
  const char* IndexedName(std::size_t n) {
    text_ = LastName(indexed_names_.For(n));
    return text_.c_str();
  }

  /// The archive the last Repack() made; empty when it refused.
  const Bytes& Repacked() const { return repacked_; }

  /// Image n's pixels that hold another entry in the archive the last Repack() made than in this
  /// one, 1 each, 0 the others: what the packing changed, read back from the packed archive
  /// itself. Uncovered pixels hold the uncovered entry, as a covered magenta pixel does: the two
  /// look alike in every file written. Null without a packed archive or past the last
  /// image of either. Valid until the next call.
  const std::uint8_t* RepackDiff(std::size_t n) {
    if (repacked_.empty() || n >= index_.image_count) return nullptr;
    FileStream packed = InMemory(repacked_);
    const ArchiveFacts facts = ReadArchiveFacts(packed);
    if (n >= facts.index.image_count || facts.index.frame_width != index_.frame_width ||
        facts.index.frame_height != index_.frame_height) {
      return nullptr;
    }
    ImageDrawer drawer(facts.index, packed, palettes_.colors);
    EntriesChanged(drawer, n);
    return diff_.data();
  }

  /// Begins the animated PNG that --animate --fps `fps` --frames `first`-`last` writes; Piece()
  /// then holds its first bytes. Returns its number of frames: 0, and nothing begun, when the
  /// range or the rate is out of bounds or the frames have no pixels (the command line writes
  /// no file then).
  std::size_t AnimationBegin(std::size_t first, std::size_t last, unsigned fps) {
    animation_ = {};
    animated_ = 0;
    if (first > last || last >= index_.image_count || fps < kMinAnimationFps ||
        fps > kMaxAnimationFps || !index_.FrameHasPixels()) {
      return 0;
    }
    animation_.width = index_.frame_width;
    animation_.height = index_.frame_height;
    animation_.frames = static_cast<std::uint32_t>(last - first + 1);
    animation_.fps = fps;
    animation_.transparent = kBackground;
    animation_first_ = first;
    piece_ = AnimationStart(animation_);
    return animation_.frames;
  }

  /// Draws and encodes the animation's next frames until `count` (at most all) are done; Piece()
  /// then holds their bytes, and after the last frame the end of the file. Returns how many are.
  std::size_t AnimationAdd(std::size_t count) {
    count = std::min<std::size_t>(count, animation_.frames);
    piece_.clear();
    for (; animated_ < count; ++animated_) {
      Draw(animation_first_ + animated_);
      encoder_.EncodeTrueColorData(frame_.Rows(), png_);
      AnimationFrame(animation_, static_cast<std::uint32_t>(animated_), png_, chunks_);
      piece_.insert(piece_.end(), chunks_.begin(), chunks_.end());
      if (animated_ + 1 == animation_.frames) {
        const Bytes end = AnimationEnd();
        piece_.insert(piece_.end(), end.begin(), end.end());
      }
    }
    return animated_;
  }

  /// Piece() holds the colour table as --palette-out writes it into STEM.gpl or STEM.act, the
  /// archive's stem with the extension of `kind`.
  void PaletteFile(PaletteFileKind kind) {
    const FileName name = png_names_.Whole(kind == PaletteFileKind::kGimp ? ".gpl" : ".act");
    piece_ = PaletteFileBytes(palettes_.colors, kind, name);
  }

  /// Piece() holds image n as sprite2bmp -f png --indexed --scale `scale` writes it: an 8-bit
  /// indexed PNG whose palette is the colour table, or, when the table has no magenta entry for
  /// the uncovered pixels, the colour PNG file it writes instead. An edited image as edited.
  /// False, and nothing made, past the last image, when the frames have no pixels (no file is
  /// written then) or when --scale would refuse `scale`.
  bool IndexedPng(std::size_t n, int scale) {
    if (!transparency_) return FramePng(n, scale);
    if (n >= index_.image_count || !index_.FrameHasPixels() || scale < 1 || scale > kMaxScale) {
      return false;
    }
    const IndexRows rows{index_.frame_width, index_.frame_height, Entries(n), index_.frame_width};
    encoder_.EncodeEntries(ScaleEntries(rows, scale, scaled_), palettes_.colors,
                           transparency_->alpha, piece_);
    return true;
  }

  /// Piece() holds image n as sprite2bmp -f png --scale `scale` writes it. False, and nothing
  /// made, past the last image, when the frames have no pixels (no file is written then) or
  /// when --scale would refuse `scale`.
  bool FramePng(std::size_t n, int scale) {
    if (n >= index_.image_count || !index_.FrameHasPixels() || scale < 1 || scale > kMaxScale) {
      return false;
    }
    Draw(n);
    encoder_.Encode(ScalePixels(frame_.Rows(), scale, scaled_), kBackground, piece_);
    return true;
  }

  /// The images --frames `text` takes from this archive, every one for an empty text: {"frames":
  /// [their numbers, ascending],
  /// "error": what sprite2bmp says of the list, without the program's name (null when it takes
  /// it)}.
  const char* Frames(const std::string& text) {
    std::string error;
    const std::optional<std::vector<std::size_t>> chosen = Chosen(text, error);
    JsonValue frames = JsonValue::Array();
    if (chosen) {
      for (const std::size_t n : *chosen) frames.Append(static_cast<std::int64_t>(n));
    }
    text_ = JsonValue::Object()
                .Set("frames", std::move(frames))
                .Set("error", chosen ? JsonValue() : JsonValue(error))
                .Text();
    return text_.c_str();
  }

  /// Piece() holds the picture of the sheet that Sheet(frames, scale) describes, as sprite2bmp
  /// --sheet writes it, painted by the same painter. False, and nothing made, before every image
  /// is measured, or when --frames or --scale would refuse what is given.
  bool SheetPng(const std::string& frames, int scale) {
    if (measured_ < index_.image_count || scale < 1 || scale > kMaxScale) return false;
    std::string error;
    const std::optional<std::vector<std::size_t>> chosen = Chosen(frames, error);
    if (!chosen) return false;
    // A stream of its own: the painter moves through the archive as it likes.
    FileStream archive(std::make_unique<SharedFile>(archive_bytes_));
    SheetPainter painter(index_, archive, palettes_.colors, *chosen);
    std::vector<std::size_t> pictures(chosen->size());
    std::iota(pictures.begin(), pictures.end(), std::size_t{0});
    std::optional<BytesSink> sink;
    PaintSheetPng(painter, LayOutSheet(painter.Boxes()), pictures, scale, kSheetBandBytes,
                  [&]() -> PngSink& { return sink.emplace(piece_); });
    return true;
  }

  /// The bytes the last AnimationBegin(), AnimationAdd(), PaletteFile(), IndexedPng(),
  /// FramePng() or SheetPng() made.
  const Bytes& Piece() const { return piece_; }

 private:
  // The images --frames `text` takes from this archive, ascending (every one for an empty text,
  // as without --frames); none, with what sprite2bmp
  // says of the list (without the program's name) in `error`, when it refuses the list.
  std::optional<std::vector<std::size_t>> Chosen(const std::string& text,
                                                 std::string& error) const {
    if (text.empty()) {  // no --frames
      std::vector<std::size_t> every(index_.image_count);
      std::iota(every.begin(), every.end(), std::size_t{0});
      return every;
    }
    const std::optional<FrameList> list = FrameList::Parse(text, error);
    if (!list) {
      error = "--frames: " + error;
      return std::nullopt;
    }
    if (const std::string past = list->PastTheEnd(index_.image_count, QuotedName(names_.archive));
        !past.empty()) {
      error = "--frames: " + past + "; nothing written";
      return std::nullopt;
    }
    return list->Chosen(index_.image_count);
  }

  // Marks in diff_ image n's pixels whose entry `packed` draws otherwise than this archive, 1
  // each; returns how many.
  std::int64_t EntriesChanged(ImageDrawer& packed, std::size_t n) {
    packed.Draw(n, packed_entries_);
    Draw(n, entries_);
    diff_.assign(FrameArea(), 0);
    std::uint8_t* out = diff_.data();
    std::int64_t changed = 0;
    for (int y = 0; y < entries_.Height(); ++y) {
      for (int x = 0; x < entries_.Width(); ++x) {
        *out = entries_.Entry(x, y) != packed_entries_.Entry(x, y);
        changed += *out++;
      }
    }
    return changed;
  }

  // Decodes image n into frame_, exactly as a run through every image before it would.
  void Draw(std::size_t n) { Draw(n, frame_); }

  // The same into `picture`: a Frame of colours or an IndexFrame of entries.
  template <typename Picture>
  void Draw(std::size_t n, Picture& picture) {
    if (n >= scanned_) {
      Scan(n);
      KeepCheckpoint();
      DrawImage(index_, scanned_++, archive_, scanner_, picture);
    } else {
      // Start from the later of the checkpoint before n and where the last decode stopped.
      const std::size_t checkpoint = n / kCheckpointEvery;
      if (cursor_image_ > n || cursor_image_ < checkpoint * kCheckpointEvery) {
        cursor_ = checkpoints_[checkpoint];
        cursor_image_ = checkpoint * kCheckpointEvery;
      }
      while (cursor_image_ < n) PassImage(index_, cursor_image_++, archive_, cursor_);
      DrawImage(index_, n, archive_, cursor_, picture);
      cursor_image_ = n + 1;
    }
  }

  // Passes image scanned_ without drawing it.
  void ScanOne() {
    KeepCheckpoint();
    PassImage(index_, scanned_++, archive_, scanner_);
  }

  // Keeps the decoder as it stands before image scanned_ when that image begins a checkpoint.
  void KeepCheckpoint() {
    if (scanned_ % kCheckpointEvery == 0 && checkpoints_.size() * kCheckpointEvery == scanned_) {
      checkpoints_.push_back(scanner_);
    }
  }

  std::size_t FrameArea() const {
    return static_cast<std::size_t>(index_.frame_width) *
           static_cast<std::size_t>(index_.frame_height);
  }

  // A frame's entries as -f png --indexed writes them; needs transparency_.
  void EncodeEntries(const Bytes& entries, Bytes& out) {
    const IndexRows rows{index_.frame_width, index_.frame_height, entries.data(),
                         index_.frame_width};
    encoder_.EncodeEntries(rows, palettes_.colors, transparency_->alpha, out);
  }

  // Entries drawn through the colour table, as ToRgba() draws a decoded frame.
  const std::uint8_t* EntriesToRgba(const Bytes& entries) {
    rgba_.resize(entries.size() * 4);
    std::uint8_t* out = rgba_.data();
    for (const std::uint8_t entry : entries) {
      const Color color = palettes_.colors[entry];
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

  InputNames names_;
  std::array<Bytes, 2> palette_bytes_;  // as read, for a packing run
  Palettes palettes_;
  PixelDecoder start_;    // as the first image finds it
  PixelDecoder scanner_;  // before image scanned_
  PixelDecoder cursor_;   // before image cursor_image_
  std::shared_ptr<const Bytes> archive_bytes_;
  FileStream archive_;
  ArchiveFacts facts_;
  const ArchiveIndex& index_;
  OutputNames png_names_;
  OutputNames bmp_names_;
  OutputNames indexed_names_;
  std::optional<EntryTransparency> transparency_;  // none when no entry is magenta
  std::map<std::size_t, Bytes> edits_;             // image -> its edited entries
  std::vector<PixelDecoder> checkpoints_;          // [k]: before image k x kCheckpointEvery
  std::size_t scanned_ = 0;
  std::size_t cursor_image_ = 0;
  Frame frame_;
  IndexFrame entries_;         // for pictures of palette entries
  IndexFrame packed_entries_;  // an image of the packed archive
  Bytes diff_;                 // the last RepackDiff()
  std::vector<std::uint8_t> rgba_;
  std::vector<PixelBox> visible_;  // per image, once measured for the sheet
  std::size_t measured_ = 0;
  std::string text_;  // the last text handed out
  Bytes repacked_;
  AnimationShape animation_;
  std::size_t animation_first_ = 0;  // the image of the animation's frame 0
  std::size_t animated_ = 0;         // frames of the animation handed out
  PngEncoder encoder_;
  Bytes scaled_;  // a frame enlarged
  Bytes png_;     // a frame's image data
  Bytes chunks_;  // a frame's chunks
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

/// Adds the animation's frames until `count` are done, their bytes the piece; returns how many are.
EMSCRIPTEN_KEEPALIVE std::size_t s2b_animation_add(ArchiveSession* session, std::size_t count) {
  return session->AnimationAdd(count);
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

/// The images that --frames takes, the list's `size` bytes (UTF-8) given as input 3.
EMSCRIPTEN_KEEPALIVE const char* s2b_frames(ArchiveSession* session, std::size_t size) {
  return session->Frames(sprite2bmp::PendingText(size));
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
