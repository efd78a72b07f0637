// File names in the operating system's own character type.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sprite2bmp {

/// A file name as the operating system takes it: bytes on POSIX, UTF-16 on Windows.
using FileName = std::filesystem::path::string_type;
using FileNameChar = FileName::value_type;

/// The name as it appears in a failure report: unchanged bytes on POSIX, the console's
/// encoding on Windows.
std::string NameForReport(const FileName& name);

/// The name as UTF-8, for text that other programs read (JSON): the bytes as they are on POSIX,
/// converted from UTF-16 on Windows (where a lone surrogate becomes U+FFFD).
std::string FileNameToUtf8(const FileName& name);

/// The name as text for code that splits and hands back text, such as option parsing, from
/// which FileNameFromText() gives back the very same name: the bytes as they are on POSIX; on
/// Windows UTF-8 in which a lone surrogate keeps a sequence of its own.
std::string FileNameToText(const FileName& name);

/// The inverse of FileNameToText(); reads UTF-8 alike.
FileName FileNameFromText(std::string_view text);

/// FileNameToText() of each name, in order.
inline std::vector<std::string> FileNamesToText(const std::vector<FileName>& names) {
  std::vector<std::string> texts;
  texts.reserve(names.size());
  for (const FileName& name : names) texts.push_back(FileNameToText(name));
  return texts;
}

/// The name in single quotes, as messages on standard error show it.
inline std::string QuotedName(const FileName& name) {
  // Appended piece by piece: "'" + std::string&& draws a false -Wrestrict from g++ 12.
  std::string quoted = "'";
  quoted += NameForReport(name);
  quoted += '\'';
  return quoted;
}

/// Whether two names lead to one file as far as the names alone show ("a/../b" and "b").
inline bool SameFileName(const FileName& a, const FileName& b) {
  return std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
}

/// Whether `c` ends a folder's name within a file name: "/" on POSIX; "/", "\" and ":" (after
/// a drive letter) on Windows.
constexpr bool IsFolderSeparator(FileNameChar c) {
#ifdef _WIN32
  return c == L'/' || c == L'\\' || c == L':';
#else
  return c == '/';
#endif
}

/// The folders at the start of `name`, up to and with its last folder separator; empty when it
/// names no folder.
inline FileName FolderOf(const FileName& name) {
  std::size_t end = name.size();
  while (end > 0 && !IsFolderSeparator(name[end - 1])) --end;
  return name.substr(0, end);
}

/// Widens an ASCII text (digits, fixed suffixes) to a file name.
FileName AsciiFileName(std::string_view ascii);

}  // namespace sprite2bmp
