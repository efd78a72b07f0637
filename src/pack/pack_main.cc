// bmp2sprite [OPTIONS] ARCHIVE PALETTE1 PALETTE2 [FRAME...]: packs frames into an archive.
// Everything but the process's own ends lives in pack_program.cc.
#include "cli/console.h"
#include "cli/process.h"
#include "io/file_system.h"
#include "pack/pack_program.h"

int main(int argc, char** argv) {
  using namespace sprite2bmp;
  Console console("bmp2sprite", WriteStandardOutput, WriteStandardError, StandardErrorIsTerminal());
  RemovePendingFilesOnInterrupt();
  return RunBmp2sprite(ProgramArguments(argc, argv), RealFileSystem(), console);
}
