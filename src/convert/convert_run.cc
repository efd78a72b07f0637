#include "convert/convert_run.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "archive/archive_index.h"
#include "archive/color_table.h"
#include "archive/pixel_decoder.h"
#include "cli/processors.h"
#include "convert/archive_listing.h"
#include "engine/image_pipeline.h"
#include "engine/output_name.h"
#include "image/frame.h"
#include "image/pixel_scale.h"
#include "image/png_encoder.h"
#include "io/file_stream.h"
#include "io/output_file.h"
#include "sheet/sheet_json.h"
#include "sheet/sheet_layout.h"

namespace sprite2bmp {
namespace {

// Frames drawn ahead of the one being written, plus that one: enough to keep the writer busy
// while the drawing catches up after a large image, and to wake either thread only once per
// eight images; few enough that they stay in the processors' caches.
constexpr std::size_t kFramesInFlight = 16;

void WriteText(FileSystem& fs, const FileName& name, const std::string& text) {
  WriteWholeFile(fs, name, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// One image's buffers from its decoding until its file is written.
struct ImageSlot {
  Frame frame;
  std::vector<std::uint8_t> bmp;  // the BMP file, copied whole from the reader's own frame
  IndexFrame entries;             // instead of `frame` for pictures of palette entries
  PngEncoder encoder;
  std::vector<std::uint8_t> scaled;  // the frame enlarged, with --scale
  std::vector<std::uint8_t> png;
};

ImagePipelineShape PipelineShape(std::size_t processors, bool encoding) {
  ImagePipelineShape shape;
  shape.threaded = processors > 1;
  // The calling thread encodes too while it waits for the next image.
  shape.workers = processors - 1;
  // PNG encoders each need an image of their own besides those waiting to be written.
  shape.slots = !shape.threaded ? 1 : encoding ? 2 * processors + 2 : kFramesInFlight;
  return shape;
}

// The manifest: the listing, and per image its file's name (null when there is no file) and
// the box of its visible pixels.
void WriteManifest(FileSystem& fs, const ConversionInputs& inputs, const OutputNames& names,
                   const ArchiveIndex& index, std::int64_t archive_size, bool files_written,
                   const std::vector<std::size_t>& chosen, const std::vector<PixelBox>& visible,
                   const ConversionOptions& options) {
  OutputNames file_names(inputs.archive, {}, ExtensionOf(options.format));
  const std::string text =
      ListingJson(
          inputs.archive, {index, archive_size},
          [&](std::size_t n, JsonValue& image) {
            image.Set("file", files_written ? JsonValue(LastName(file_names.For(n))) : JsonValue());
            image.Set("visible", BoxJson(visible[n]));
          },
          options.frames.All() ? nullptr : &chosen)
          .Text();
  WriteText(fs, names.Whole(".json"), text);
}

// The box of the pixels whose entry's colour is not the background's.
PixelBox VisibleBox(const IndexFrame& frame, const ColorTable& colors) {
  PixelBox visible;
  for (int y = 0; y < frame.Height(); ++y) {
    const std::uint8_t* row = frame.EntryRow(y);
    int left = 0;
    while (left < frame.Width() && colors[row[left]] == kBackground) ++left;
    if (left == frame.Width()) continue;
    int right = frame.Width();
    while (colors[row[right - 1]] == kBackground) --right;
    visible = visible.Union({left, y, right, y + 1});
  }
  return visible;
}

// `entries`: the files as pictures of palette entries; null: of colours.
void WriteImageFiles(const ConversionInputs& inputs, FileSystem& fs, ImageDrawer& drawer,
                     const ArchiveIndex& index, std::int64_t archive_size,
                     const std::vector<std::size_t>& chosen, const ConversionOptions& options,
                     std::size_t processors, const ColorTable& colors,
                     const EntryTransparency* entries) {
  const bool png = options.format == ImageFormat::kPng;
  OutputNames names(inputs.archive, options.output_folder, ExtensionOf(options.format));
  std::vector<PixelBox> visible(options.manifest ? index.image_count : 0);
  const bool files = !png || index.FrameHasPixels();
  if (!files) {
    if (options.manifest) {
      WriteManifest(fs, inputs, names, index, archive_size, false, chosen, visible, options);
    }
    return;
  }
  const Replacing replacing =
      options.bmp_in_place && !png ? Replacing::kInPlace : Replacing::kWhenWhole;
  const ImagePipelineShape shape = PipelineShape(processors, png);
  std::vector<ImageSlot> slots(shape.slots);
  // With a writing thread, BMP files are drawn in the reader's own frame and copied whole into
  // the slot: decoding straight into a slot that the writer's processor has just read costs
  // that processor's cache lines back one store at a time, and more than the copy.
  const bool copy_bmp = shape.threaded && !png;
  Frame reader_frame;
  ImageSteps steps;
  steps.read = [&](std::size_t k, std::size_t slot) {
    const std::size_t n = chosen[k];
    ImageSlot& s = slots[slot];
    if (entries != nullptr) {
      s.entries.SetUncoveredIndex(entries->uncovered);
      drawer.Draw(n, s.entries);
      if (options.manifest) visible[n] = VisibleBox(s.entries, colors);
    } else {
      Frame& frame = copy_bmp ? reader_frame : s.frame;
      drawer.Draw(n, frame);
      if (options.manifest) visible[n] = frame.VisibleBox(kBackground);
      if (copy_bmp) s.bmp.assign(frame.BmpFile().begin(), frame.BmpFile().end());
    }
    return true;
  };
  if (entries != nullptr) {
    steps.work = [&](std::size_t, std::size_t slot) {
      ImageSlot& s = slots[slot];
      s.encoder.EncodeEntries(ScaleEntries(s.entries.Rows(), options.scale, s.scaled), colors,
                              entries->alpha, s.png);
    };
  } else if (png) {
    steps.work = [&](std::size_t, std::size_t slot) {
      ImageSlot& s = slots[slot];
      s.encoder.Encode(ScalePixels(s.frame.Rows(), options.scale, s.scaled), kBackground, s.png);
    };
  }
  steps.write = [&](std::size_t k, std::size_t slot) {
    const ImageSlot& s = slots[slot];
    WriteWholeFile(fs, names.For(chosen[k]),
                   png        ? std::span<const std::uint8_t>(s.png)
                   : copy_bmp ? std::span<const std::uint8_t>(s.bmp)
                              : s.frame.BmpFile(),
                   replacing);
  };
  RunImagePipeline(chosen.size(), shape, steps);
  if (options.manifest) {
    WriteManifest(fs, inputs, names, index, archive_size, true, chosen, visible, options);
  }
}

// The animation: the file is begun before the first image is drawn and each frame written as
// soon as it is encoded, so that memory holds the frames in flight and not the animation.
void WriteAnimation(const ConversionInputs& inputs, FileSystem& fs, ImageDrawer& drawer,
                    const ArchiveIndex& index, const std::vector<std::size_t>& chosen,
                    const ConversionOptions& options, std::size_t processors) {
  if (!index.FrameHasPixels() || chosen.empty()) return;
  AnimationShape animation;
  animation.width = index.frame_width * options.scale;
  animation.height = index.frame_height * options.scale;
  animation.frames = static_cast<std::uint32_t>(chosen.size());
  animation.fps = options.fps;
  animation.transparent = kBackground;
  OutputFile file(fs, OutputNames(inputs.archive, options.output_folder).Whole(".png"));
  file.Write(AnimationStart(animation));
  const ImagePipelineShape shape = PipelineShape(processors, true);
  std::vector<ImageSlot> slots(shape.slots);
  ImageSteps steps;
  steps.read = [&](std::size_t k, std::size_t slot) {
    drawer.Draw(chosen[k], slots[slot].frame);
    return true;
  };
  steps.work = [&](std::size_t, std::size_t slot) {
    ImageSlot& s = slots[slot];
    s.encoder.EncodeTrueColorData(ScalePixels(s.frame.Rows(), options.scale, s.scaled), s.png);
  };
  std::vector<std::uint8_t> chunks;
  steps.write = [&](std::size_t k, std::size_t slot) {
    AnimationFrame(animation, static_cast<std::uint32_t>(k), slots[slot].png, chunks);
    file.Write(chunks);
  };
  RunImagePipeline(chosen.size(), shape, steps);
  file.Write(AnimationEnd());
  file.Commit();
}

// One sheet or page: of palette entries when `entries`, else of colours.
void WriteSheetFile(FileSystem& fs, const FileName& name, SheetPainter& painter,
                    const SheetLayout& layout, const std::vector<std::size_t>& pictures, int scale,
                    const ConversionOptions& options, const ColorTable& colors,
                    const EntryTransparency* entries) {
  if (entries != nullptr) {
    WriteEntrySheetPng(fs, name, painter, layout, pictures, scale, options.sheet_band_bytes, colors,
                       *entries);
  } else {
    WriteSheetPng(fs, name, painter, layout, pictures, scale, options.sheet_band_bytes);
  }
}

// The sheet: every chosen image trimmed to the box of its visible pixels, which the extra
// run-length row and over-long rows can put outside the index entry's box (or whole, with
// `options.whole_frames`), laid out by
// LayOutSheet() and drawn `options.scale` times larger. The images are drawn once to measure
// them, then again for each band of the sheet's rows, so that memory holds neither the sheet nor
// every image.
void WriteSheet(const ConversionInputs& inputs, FileSystem& fs, FileStream& archive,
                const ArchiveIndex& index, const ColorTable& colors,
                const std::vector<std::size_t>& chosen, const ConversionOptions& options,
                const EntryTransparency* entries) {
  SheetPainter painter(index, archive, colors, chosen);
  if (options.whole_frames) painter.WholeFrames();
  const std::vector<PixelBox>& visible = painter.Boxes();  // of chosen[k] at k
  const SheetLayout layout = LayOutSheet(visible);
  const int scale = options.scale;
  const std::uint64_t pixels = layout.Pixels() * static_cast<unsigned>(scale * scale);
  if (pixels > SheetTooLargeError::kMaxPixels) throw SheetTooLargeError(pixels);
  std::vector<std::size_t> pictures(visible.size());
  for (std::size_t k = 0; k < pictures.size(); ++k) pictures[k] = k;
  const OutputNames names(inputs.archive, options.output_folder);
  const FileName sheet_name = names.Whole(".png");
  WriteSheetFile(fs, sheet_name, painter, layout, pictures, scale, options, colors, entries);
  WriteText(fs, names.Whole(".json"),
            SheetJson(inputs.archive, sheet_name, index, visible, layout, &chosen, scale));
}

// The sheet in pages of at most max_size x max_size as drawn, laid out by LayOutPages() in the
// frames' own pixels, each page with its JSON; the first JSON also holds the chosen images with
// nothing visible, so that every chosen image has its frame once.
bool WritePages(const ConversionInputs& inputs, FileSystem& fs, FileStream& archive,
                const ArchiveIndex& index, const ColorTable& colors,
                const std::vector<std::size_t>& chosen, const ConversionOptions& options,
                const EntryTransparency* entries) {
  SheetPainter painter(index, archive, colors, chosen);
  if (options.whole_frames) painter.WholeFrames();
  const std::vector<PixelBox>& visible = painter.Boxes();  // of chosen[k] at k
  const int scale = options.scale;
  // Enlarged, a side of n pixels takes n * scale; max_size / scale of them fit.
  const int fit = options.max_size / scale;
  for (std::size_t k = 0; k < visible.size(); ++k) {
    if (visible[k].Width() > fit || visible[k].Height() > fit) {
      throw ImageTooLargeError(chosen[k], visible[k].Width() * scale, visible[k].Height() * scale,
                               options.max_size);
    }
  }
  const SheetPages pages = LayOutPages(visible, std::max(fit, 1));
  const OutputNames names(inputs.archive, options.output_folder);
  std::vector<FileName> pngs;
  std::vector<FileName> jsons;
  for (std::size_t p = 0; p < pages.layouts.size(); ++p) {
    std::string page = "-";
    page += std::to_string(p);
    pngs.push_back(names.Whole((page + ".png").c_str()));
    jsons.push_back(names.Whole((page + ".json").c_str()));
  }
  if (options.check_pages) {
    std::vector<FileName> all;
    for (std::size_t p = 0; p < pngs.size(); ++p) all.insert(all.end(), {pngs[p], jsons[p]});
    if (!options.check_pages(all)) return false;
  }
  for (std::size_t p = 0; p < pngs.size(); ++p) {
    WriteSheetFile(fs, pngs[p], painter, pages.layouts[p], pages.pictures[p], scale, options,
                   colors, entries);
    std::vector<FileName> related = jsons;
    related.erase(related.begin() + static_cast<std::ptrdiff_t>(p));
    WriteText(fs, jsons[p],
              PageJson(inputs.archive, pngs[p], index, visible, chosen, pages.pictures[p],
                       pages.layouts[p], p == 0, related, scale));
  }
  return true;
}

}  // namespace

bool ConvertArchive(const ConversionInputs& inputs, FileSystem& fs,
                    const ConversionOptions& options) {
  // Every file this run touches is opened here, in this order; each palette is closed before
  // the next file opens.
  const Palettes palettes = ReadPalettes([&](int which) {
    return OpenInput(fs, which == 0 ? inputs.first_palette : inputs.second_palette);
  });
  FileStream archive = OpenInput(fs, inputs.archive);
  const ArchiveFacts facts = ReadArchiveFacts(archive);
  const ArchiveIndex& index = facts.index;
  if (options.check_inputs &&
      !options.check_inputs({palettes.first_size, palettes.second_size, facts})) {
    return false;
  }
  if (options.check_colors && !options.check_colors(palettes.colors)) return false;
  if (options.use_colors) options.use_colors(palettes.colors);
  // Pictures of entries need an entry for the uncovered pixels.
  const std::optional<EntryTransparency> transparency =
      options.indexed && (options.format == ImageFormat::kPng || options.sheet)
          ? TransparencyOfEntries(palettes.colors)
          : std::nullopt;
  const EntryTransparency* entries = transparency ? &*transparency : nullptr;
  if (!options.output_folder.empty()) CreateFolders(fs, options.output_folder);

  const std::vector<std::size_t> chosen = options.frames.Chosen(index.image_count);
  if (options.sheet && options.max_size > 0) {
    return WritePages(inputs, fs, archive, index, palettes.colors, chosen, options, entries);
  }
  if (options.sheet) {
    WriteSheet(inputs, fs, archive, index, palettes.colors, chosen, options, entries);
    return true;
  }
  // On one processor every step runs in turn on this thread.
  const std::size_t processors =
      options.processors > 0 ? options.processors : UsableProcessorCount();
  ImageDrawer drawer(index, archive, palettes.colors);
  if (options.animate) {
    WriteAnimation(inputs, fs, drawer, index, chosen, options, processors);
    return true;
  }
  WriteImageFiles(inputs, fs, drawer, index, archive.Size(), chosen, options, processors,
                  palettes.colors, entries);
  return true;
}

}  // namespace sprite2bmp
