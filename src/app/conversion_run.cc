#include "app/conversion_run.h"

#include "app/output_name.h"
#include "archive/archive_index.h"
#include "archive/color_table.h"
#include "archive/pixel_decoder.h"
#include "image/frame.h"
#include "io/file_stream.h"
#include "io/output_file.h"

namespace sprite2bmp {

bool ConvertArchive(const ConversionInputs& inputs, FileSystem& fs,
                    const ConversionOptions& options) {
  // Every file this run touches is opened here, in this order; each palette is closed before
  // the next file opens.
  PaletteReader palettes;
  std::int64_t first_palette_size = 0;
  std::int64_t second_palette_size = 0;
  {
    FileStream first = OpenInput(fs, inputs.first_palette);
    first_palette_size = first.Size();
    palettes.ReadFirstHalf(first);
  }
  {
    FileStream second = OpenInput(fs, inputs.second_palette);
    second_palette_size = second.Size();
    palettes.ReadSecondHalf(second);
  }
  FileStream archive = OpenInput(fs, inputs.archive);
  const ArchiveIndex index = ReadArchiveIndex(archive);
  if (options.check_inputs &&
      !options.check_inputs({first_palette_size, second_palette_size, archive.Size(), index})) {
    return false;
  }
  if (!options.output_folder.empty()) CreateFolders(fs, options.output_folder);

  Frame frame;
  frame.SetFillColor(kBackground);
  PixelDecoder decoder(palettes.Table());
  OutputNames output_names(inputs.archive, options.output_folder);
  for (std::size_t n = 0; n < index.image_count; ++n) {
    const ImageEntry& entry = index.entries[n];
    // Offsets of 2 GiB and more lie past the end of any archive we can hold.
    archive.Seek(entry.data_offset >= 0 ? entry.data_offset : archive.Size());
    frame.SetSize(index.frame_width, index.frame_height);
    frame.Fill();
    decoder.Decode(entry, index.DataLength(n), archive, frame);
    WriteWholeFile(fs, output_names.For(n), frame.BmpFile());
  }
  return true;
}

}  // namespace sprite2bmp
