// File names in the operating system's own character type.
#pragma once

#include <filesystem>
#include <string>

namespace sprite2bmp {

/// A file name as the operating system takes it: bytes on POSIX, UTF-16 on Windows.
using FileName = std::filesystem::path::string_type;
using FileNameChar = FileName::value_type;

/// The name as it appears in a failure report: unchanged bytes on POSIX, the console's
/// encoding on Windows.
std::string NameForReport(const FileName& name);

/// The name as UTF-8, for text that programs read (option values, JSON): the bytes as they are
/// on POSIX, converted from UTF-16 on Windows (where a lone surrogate becomes U+FFFD).
std::string FileNameToUtf8(const FileName& name);

/// The inverse of FileNameToUtf8().
FileName FileNameFromUtf8(std::string_view utf8);

/// Widens an ASCII text (digits, fixed suffixes) to a file name.
FileName AsciiFileName(std::string_view ascii);

}  // namespace sprite2bmp
