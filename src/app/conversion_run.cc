#include "app/conversion_run.h"

#include "app/output_name.h"
#include "formats/archive_index.h"
#include "formats/palette_reader.h"
#include "formats/pixel_decoder.h"
#include "image/bmp_writer.h"
#include "image/frame.h"
#include "stream/file_stream.h"

namespace sprite2bmp {

void ConvertArchive(const CommandLine& arguments, FileSystem& fs) {
  Frame frame;
  TColorTable colors{};
  LoadColorTable(fs, arguments.CommandArgument(2), arguments.CommandArgument(3), colors);

  const FileName archive_name = arguments.CommandArgument(1);
  TFileStream archive(fs, archive_name);
  const ArchiveIndex index = ReadArchiveIndex(archive);

  frame.SetFillColor(clFuchsia);
  PixelDecoder decoder(colors);
  OutputNames output_names(archive_name);
  for (std::size_t n = 0; n < index.ImageCount; ++n) {
    const TImageEntry& entry = index.Entries[n];
    // Offsets of 2 GiB and more lie past the end of any archive we can hold.
    archive.Seek(entry.DataOffset >= 0 ? entry.DataOffset : archive.Size());
    frame.SetSize(index.FrameWidth, index.FrameHeight);
    frame.Fill();
    decoder.Decode(entry, index.DataLength(n), archive, frame);
    SaveBmp(frame, fs, output_names.For(n));
  }
}

}  // namespace sprite2bmp
