// File names on POSIX systems: bytes, shown as they are.
#include "io/file_name.h"

namespace sprite2bmp {

std::string NameForReport(const FileName& name) { return name; }

std::string FileNameToUtf8(const FileName& name) { return name; }

FileName FileNameFromUtf8(std::string_view utf8) { return FileName(utf8); }

FileName AsciiFileName(std::string_view ascii) { return FileName(ascii.begin(), ascii.end()); }

}  // namespace sprite2bmp
