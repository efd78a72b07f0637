#include "io/win32_file_name.h"

#include <windows.h>

#include <climits>

namespace sprite2bmp {

std::string EncodeForCodePage(const FileName& name, unsigned code_page) {
  if (name.empty() || name.size() > INT_MAX) return {};
  const int length = static_cast<int>(name.size());
  // UTF-8 takes neither flags nor a default character.
  const bool utf8 = code_page == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* const substitute = utf8 ? nullptr : "?";
  const int size =
      ::WideCharToMultiByte(code_page, flags, name.data(), length, nullptr, 0, substitute, nullptr);
  if (size <= 0) return std::string(name.size(), '?');
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(code_page, flags, name.data(), length, out.data(), size, substitute,
                        nullptr);
  return out;
}

unsigned ReportCodePage() {
  const UINT console = ::GetConsoleOutputCP();
  return console != 0 ? console : ::GetACP();
}

std::string NameForReport(const FileName& name) {
  return EncodeForCodePage(name, ReportCodePage());
}

std::string SystemMessage(unsigned long code) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  FileName words = length > 0 ? FileName(text, length) : FileName();
  ::LocalFree(text);
  while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' ||
                            words.back() == L' ' || words.back() == L'.')) {
    words.pop_back();
  }
  if (words.empty()) return "system error " + std::to_string(code);
  return EncodeForCodePage(words, ReportCodePage());
}

std::string FileNameToUtf8(const FileName& name) { return EncodeForCodePage(name, CP_UTF8); }

FileName FileNameFromUtf8(std::string_view utf8) {
  if (utf8.empty() || utf8.size() > INT_MAX) return {};
  const int length = static_cast<int>(utf8.size());
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  if (size <= 0) return {};
  FileName name(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, name.data(), size);
  return name;
}

FileName AsciiFileName(std::string_view ascii) { return FileName(ascii.begin(), ascii.end()); }

}  // namespace sprite2bmp
