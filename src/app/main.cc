// sprite2bmp ARCHIVE PALETTE1 PALETTE2: writes every image of the archive as a BMP file.
#include <string>

#include "app/command_line.h"
#include "app/conversion_run.h"
#include "app/failure_report.h"
#include "app/process.h"
#include "io/file_system.h"
#include "io/io_error.h"

namespace {

constexpr const char kUsage[] =
    "Usage: sprite2bmp ARCHIVE PALETTE1 PALETTE2\n"
    "Writes every image of ARCHIVE as a BMP file next to it (ARCHIVE_0.bmp, ARCHIVE_1.bmp, ...),\n"
    "in a frame whose uncovered pixels are magenta. PALETTE1 gives colours 0 to 127, PALETTE2\n"
    "colours 128 to 255. Prints a report and exits with 1 on failure.\n";

}  // namespace

// Looks for an option only in `first` and answers it before any file is opened. An IoError becomes
// a report on standard output and exit status 1; other exceptions are not caught here.
int main(int argc, char** argv) {
  using namespace sprite2bmp;
  const CommandLine arguments(ProgramArguments(argc, argv));
  const FileName first = arguments.Argument(0);
  if (first == AsciiFileName("--help") || first == AsciiFileName("-h")) {
    WriteStandardOutput(kUsage);
    return 0;
  }
  if (first == AsciiFileName("--version")) {
    // The macro must expand to a string literal, because it is joined with its neighbours at
    // compile time.
    WriteStandardOutput("sprite2bmp " SPRITE2BMP_VERSION "\n");
    return 0;
  }
  try {
    ConvertArchive(ConversionInputs::FromCommandLine(arguments), RealFileSystem());
  } catch (const IoError& error) {
    // argv[0] is used only when argc is above 0; otherwise ModuleName() gets a null pointer.
    WriteStandardOutput(FailureReport(error, ModuleName(argc > 0 ? argv[0] : nullptr)));
    return 1;
  }
  return 0;
}
