#include "app/conversion_run.h"

#include "app/output_name.h"
#include "archive/archive_index.h"
#include "archive/color_table.h"
#include "archive/pixel_decoder.h"
#include "image/frame.h"
#include "io/file_stream.h"
#include "io/output_file.h"

namespace sprite2bmp {

void ConvertArchive(const ConversionInputs& inputs, FileSystem& fs) {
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

  Frame frame;
  frame.SetFillColor(kBackground);
  PixelDecoder decoder(palettes.Table());
  OutputNames output_names(inputs.archive);
  for (std::size_t n = 0; n < index.image_count; ++n) {
    const ImageEntry& entry = index.entries[n];
    // Offsets of 2 GiB and more lie past the end of any archive we can hold.
    archive.Seek(entry.data_offset >= 0 ? entry.data_offset : archive.Size());
    frame.SetSize(index.frame_width, index.frame_height);
    frame.Fill();
    decoder.Decode(entry, index.DataLength(n), archive, frame);
    WriteWholeFile(fs, output_names.For(n), frame.BmpFile());
  }
}

}  // namespace sprite2bmp
