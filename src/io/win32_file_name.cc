/*
 * Turns UTF-16 file names into bytes and back in two separate ways. For display, names and system
 * messages go through the system's converter into a code page, which may lose characters. For text
 * that must give the same name again, FileNameToText() and FileNameFromText() do the conversion by
 * hand and undo each other, even for lone surrogates.
 */
#include "io/win32_file_name.h"

#include <windows.h>

#include <climits>
#include <cstdint>

namespace sprite2bmp {

std::string EncodeForCodePage(const FileName& name, unsigned code_page) {
  // The converter takes an int length and treats 0 as an error, so both cases end here with an
  // empty string.
  if (name.empty() || name.size() > INT_MAX) return {};
  const int length = static_cast<int>(name.size());
  // UTF-8 takes neither flags nor a default character.
  const bool utf8 = code_page == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* const substitute = utf8 ? nullptr : "?";
  const int size =
      ::WideCharToMultiByte(code_page, flags, name.data(), length, nullptr, 0, substitute, nullptr);
  // A refused conversion, as for an unknown code page, still gives one "?" for each UTF-16 unit.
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
  // The system allocates the buffer and stores its address in `text`, hence the cast and the
  // LocalFree() below. Inserts such as %1 stay as they are, since no arguments are passed.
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

// The code points of UTF-16 as UTF-8 would write them, a lone surrogate like any other.
std::string FileNameToText(const FileName& name) {
  std::string text;
  for (std::size_t i = 0; i < name.size(); ++i) {
    std::uint32_t c = name[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
        name[i + 1] < 0xE000) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the ++i consumes the low half. A
      // lone surrogate keeps its value and takes the three-byte branch below.
      c = 0x10000 + ((c - 0xD800) << 10) + (name[++i] - 0xDC00);
    }
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else if (c < 0x800) {
      text += static_cast<char>(0xC0 | c >> 6);
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      text += static_cast<char>(0xE0 | c >> 12);
      text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | c >> 18);
      text += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

FileName FileNameFromText(std::string_view text) {
  FileName name;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask strips the length bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
    std::uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += length;
    if (c >= 0x10000) {
      // The reverse of the pairing above: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D
      // give D83D and lower ten bits 0x200 give DE00.
      name += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10 & 0x3FF));
      name += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      name += static_cast<wchar_t>(c);
    }
  }
  return name;
}

// Widens each char by itself, which is right for ASCII only.
FileName AsciiFileName(std::string_view ascii) { return FileName(ascii.begin(), ascii.end()); }

}  // namespace sprite2bmp
