// sprite2bmp [OPTIONS] ARCHIVE PALETTE1 PALETTE2: writes every image of the archive as a BMP
// file. Everything but the process's own ends lives in convert_program.cc.
#include "cli/console.h"
#include "cli/process.h"
#include "convert/convert_program.h"
#include "io/file_system.h"

int main(int argc, char** argv) {
  using namespace sprite2bmp;
  Console console("sprite2bmp", WriteStandardOutput, WriteStandardError, StandardErrorIsTerminal());
  RemovePendingFilesOnInterrupt();
  return RunSprite2bmp(ProgramArguments(argc, argv), RealFileSystem(), console,
                       ModuleName(argc > 0 ? argv[0] : nullptr));
}
