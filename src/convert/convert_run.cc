#include "convert/convert_run.h"

#include <cstring>
#include <vector>

#include "archive/archive_index.h"
#include "archive/color_table.h"
#include "archive/pixel_decoder.h"
#include "cli/image_pipeline.h"
#include "cli/output_name.h"
#include "cli/processors.h"
#include "convert/archive_listing.h"
#include "convert/output_json.h"
#include "image/frame.h"
#include "image/png_encoder.h"
#include "image/sheet_layout.h"
#include "io/file_stream.h"
#include "io/output_file.h"

namespace sprite2bmp {
namespace {

// Frames drawn ahead of the one being written, plus that one: enough to keep the writer busy
// while the drawing catches up after a large image, and to wake either thread only once per
// eight images; few enough that they stay in the processors' caches.
constexpr std::size_t kFramesInFlight = 16;

// Draws the archive's images into frames, one after the other from image 0: the values the
// decoder kept from its last read carry from each image to the next.
class ImageDrawer {
 public:
  ImageDrawer(const ArchiveIndex& index, FileStream& archive, const ColorTable& colors)
      : index_(index), archive_(archive), decoder_(colors) {}

  void Draw(std::size_t n, Frame& frame) { DrawImage(index_, n, archive_, decoder_, frame); }

 private:
  const ArchiveIndex& index_;
  FileStream& archive_;
  PixelDecoder decoder_;
};

void WriteText(FileSystem& fs, const FileName& name, const std::string& text) {
  WriteWholeFile(fs, name, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// One image's buffers from its decoding until its file is written.
struct ImageSlot {
  Frame frame;
  PngEncoder encoder;
  std::vector<std::uint8_t> png;
};

// The manifest: the listing, and per image its file's name (null when there is no file) and
// the box of its visible pixels.
void WriteManifest(FileSystem& fs, const ConversionInputs& inputs, const OutputNames& names,
                   const ArchiveIndex& index, std::int64_t archive_size, bool files_written,
                   const std::vector<PixelBox>& visible, const ConversionOptions& options) {
  OutputNames file_names(inputs.archive, {}, options.format == ImageFormat::kPng ? ".png" : ".bmp");
  const std::string text =
      ListingJson(inputs.archive, {index, archive_size}, [&](std::size_t n, JsonValue& image) {
        image.Set("file", files_written ? JsonValue(LastName(file_names.For(n))) : JsonValue());
        image.Set("visible", BoxJson(visible[n]));
      }).Text();
  WriteText(fs, names.Whole(".json"), text);
}

void WriteImageFiles(const ConversionInputs& inputs, FileSystem& fs, ImageDrawer& drawer,
                     const ArchiveIndex& index, std::int64_t archive_size,
                     const ConversionOptions& options, std::size_t processors) {
  const bool png = options.format == ImageFormat::kPng;
  OutputNames names(inputs.archive, options.output_folder, png ? ".png" : ".bmp");
  std::vector<PixelBox> visible(options.manifest ? index.image_count : 0);
  // A PNG file cannot be empty.
  const bool files = !png || (index.frame_width > 0 && index.frame_height > 0);
  if (!files) {
    if (options.manifest) {
      WriteManifest(fs, inputs, names, index, archive_size, false, visible, options);
    }
    return;
  }
  ImagePipelineShape shape;
  shape.threaded = processors > 1;
  // The calling thread encodes too while it waits for the next image.
  shape.workers = processors - 1;
  // PNG encoders each need an image of their own besides those waiting to be written.
  shape.slots = !shape.threaded ? 1 : png ? 2 * processors + 2 : kFramesInFlight;
  std::vector<ImageSlot> slots(shape.slots);
  ImageSteps steps;
  steps.read = [&](std::size_t n, std::size_t slot) {
    drawer.Draw(n, slots[slot].frame);
    if (options.manifest) visible[n] = slots[slot].frame.VisibleBox(kBackground);
    return true;
  };
  if (png) {
    steps.work = [&](std::size_t, std::size_t slot) {
      ImageSlot& s = slots[slot];
      s.encoder.Encode(s.frame.Rows(), kBackground, s.png);
    };
  }
  steps.write = [&](std::size_t n, std::size_t slot) {
    const ImageSlot& s = slots[slot];
    WriteWholeFile(fs, names.For(n),
                   png ? std::span<const std::uint8_t>(s.png) : s.frame.BmpFile());
  };
  RunImagePipeline(index.image_count, shape, steps);
  if (options.manifest) {
    WriteManifest(fs, inputs, names, index, archive_size, true, visible, options);
  }
}

// The sheet: every image trimmed to the box of its visible pixels, which the extra run-length
// row and over-long rows can put outside the index entry's box, laid out by LayOutSheet(). The
// images are drawn once to measure them, then again for each band of the sheet's rows, so that
// memory holds neither the sheet nor every image.
void WriteSheet(const ConversionInputs& inputs, FileSystem& fs, FileStream& archive,
                const ArchiveIndex& index, const ColorTable& colors,
                const ConversionOptions& options) {
  SheetPainter painter(index, archive, colors);
  const std::vector<PixelBox>& visible = painter.Visible();
  const SheetLayout layout = LayOutSheet(visible);
  if (layout.Pixels() > SheetTooLargeError::kMaxPixels) throw SheetTooLargeError(layout.Pixels());
  std::vector<std::size_t> images(visible.size());
  for (std::size_t n = 0; n < images.size(); ++n) images[n] = n;
  const OutputNames names(inputs.archive, options.output_folder);
  const FileName sheet_name = names.Whole(".png");
  WriteSheetPng(fs, sheet_name, painter, layout, images, options.sheet_band_bytes);
  WriteText(fs, names.Whole(".json"),
            SheetJson(inputs.archive, sheet_name, index, visible, layout));
}

// The sheet in pages of at most max_size x max_size, laid out by LayOutPages(), each with its
// JSON; the first JSON also holds the images with nothing visible, so that every image has its
// frame once.
bool WritePages(const ConversionInputs& inputs, FileSystem& fs, FileStream& archive,
                const ArchiveIndex& index, const ColorTable& colors,
                const ConversionOptions& options) {
  SheetPainter painter(index, archive, colors);
  const std::vector<PixelBox>& visible = painter.Visible();
  for (std::size_t n = 0; n < visible.size(); ++n) {
    if (visible[n].Width() > options.max_size || visible[n].Height() > options.max_size) {
      throw ImageTooLargeError(n, visible[n].Width(), visible[n].Height(), options.max_size);
    }
  }
  const SheetPages pages = LayOutPages(visible, options.max_size);
  const OutputNames names(inputs.archive, options.output_folder);
  std::vector<FileName> pngs;
  std::vector<FileName> jsons;
  for (std::size_t p = 0; p < pages.layouts.size(); ++p) {
    pngs.push_back(names.Whole(("-" + std::to_string(p) + ".png").c_str()));
    jsons.push_back(names.Whole(("-" + std::to_string(p) + ".json").c_str()));
  }
  if (options.check_pages) {
    std::vector<FileName> all;
    for (std::size_t p = 0; p < pngs.size(); ++p) all.insert(all.end(), {pngs[p], jsons[p]});
    if (!options.check_pages(all)) return false;
  }
  for (std::size_t p = 0; p < pngs.size(); ++p) {
    WriteSheetPng(fs, pngs[p], painter, pages.layouts[p], pages.pictures[p],
                  options.sheet_band_bytes);
    std::vector<FileName> related = jsons;
    related.erase(related.begin() + static_cast<std::ptrdiff_t>(p));
    WriteText(fs, jsons[p],
              PageJson(inputs.archive, pngs[p], index, visible, pages.pictures[p], pages.layouts[p],
                       p == 0, related));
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
  if (!options.output_folder.empty()) CreateFolders(fs, options.output_folder);

  if (options.sheet && options.max_size > 0) {
    return WritePages(inputs, fs, archive, index, palettes.colors, options);
  }
  if (options.sheet) {
    WriteSheet(inputs, fs, archive, index, palettes.colors, options);
    return true;
  }
  // On one processor every step runs in turn on this thread.
  const std::size_t processors =
      options.processors > 0 ? options.processors : UsableProcessorCount();
  ImageDrawer drawer(index, archive, palettes.colors);
  WriteImageFiles(inputs, fs, drawer, index, archive.Size(), options, processors);
  return true;
}

}  // namespace sprite2bmp
