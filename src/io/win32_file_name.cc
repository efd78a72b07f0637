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

FileName AsciiFileName(std::string_view ascii) { return FileName(ascii.begin(), ascii.end()); }

}  // namespace sprite2bmp
