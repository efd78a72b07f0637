#include "app/conversion_run.h"

#include <vector>

#include "app/image_pipeline.h"
#include "app/output_name.h"
#include "archive/archive_index.h"
#include "archive/color_table.h"
#include "archive/pixel_decoder.h"
#include "image/frame.h"
#include "io/file_stream.h"
#include "io/output_file.h"

namespace sprite2bmp {
namespace {

// Frames decoded ahead of the one being written, plus that one: enough to keep the writer busy
// while the decoder catches up after a large image.
constexpr std::size_t kFramesInFlight = 3;

}  // namespace

void ConvertArchive(const ConversionInputs& inputs, FileSystem& fs, std::size_t processors) {
  // Every file this run touches is opened here, in this order; each palette is closed before
  // the next file opens.
  PaletteReader palettes;
  {
    FileStream first = OpenInput(fs, inputs.first_palette);
    palettes.ReadFirstHalf(first);
  }
  {
    FileStream second = OpenInput(fs, inputs.second_palette);
    palettes.ReadSecondHalf(second);
  }
  FileStream archive = OpenInput(fs, inputs.archive);
  const ArchiveIndex index = ReadArchiveIndex(archive);

  // On one processor a second thread only adds switches between the two.
  const ImagePipelineShape shape{processors > 1 ? kFramesInFlight : 1, processors > 1, 0};
  std::vector<Frame> frames(shape.slots);
  for (Frame& frame : frames) frame.SetFillColor(kBackground);
  PixelDecoder decoder(palettes.Table());
  OutputNames output_names(inputs.archive);
  ImageSteps steps;
  steps.decode = [&](std::size_t n, std::size_t slot) {
    const ImageEntry& entry = index.entries[n];
    Frame& frame = frames[slot];
    // Offsets of 2 GiB and more lie past the end of any archive we can hold.
    archive.Seek(entry.data_offset >= 0 ? entry.data_offset : archive.Size());
    frame.SetSize(index.frame_width, index.frame_height);
    frame.Fill();
    decoder.Decode(entry, index.DataLength(n), archive, frame);
  };
  steps.write = [&](std::size_t n, std::size_t slot) {
    WriteWholeFile(fs, output_names.For(n), frames[slot].BmpFile());
  };
  RunImagePipeline(index.image_count, shape, steps);
}

}  // namespace sprite2bmp
