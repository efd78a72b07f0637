// What the entry point takes from and gives to the operating system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "io/file_name.h"

namespace sprite2bmp {

/// The command-line arguments after the program's name.
std::vector<FileName> ProgramArguments(int argc, char** argv);

/// The running program's file name without its directory.
std::string ModuleName(const char* argv0);

/// Writes `text` to standard output byte for byte, without line-end conversion.
void WriteStandardOutput(std::string_view text);

/// Writes `text` to standard error byte for byte, without line-end conversion.
void WriteStandardError(std::string_view text);

/// From now on an interrupt (SIGINT, SIGTERM, SIGHUP; on Windows the console's Ctrl-C,
/// Ctrl-Break and close) removes the files of RemovePendingFiles() before the process ends as
/// the interrupt would end it. A signal that the process ignores stays ignored.
void RemovePendingFilesOnInterrupt();

/// Whether standard error shows on a terminal (a console on Windows), where a progress line
/// that rewrites itself makes sense.
bool StandardErrorIsTerminal();

}  // namespace sprite2bmp
