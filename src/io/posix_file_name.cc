// File names on POSIX systems: bytes, shown as they are.
#include "io/file_name.h"

namespace sprite2bmp {

std::string NameForReport(const FileName& name) { return name; }

std::string FileNameToUtf8(const FileName& name) { return name; }

std::string FileNameToText(const FileName& name) { return name; }

FileName FileNameFromText(std::string_view text) { return FileName(text); }

FileName AsciiFileName(std::string_view ascii) { return FileName(ascii.begin(), ascii.end()); }

}  // namespace sprite2bmp
