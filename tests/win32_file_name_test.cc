/*
 * Checks how wide file names turn into the bytes of a given code page, and that ASCII names pass
 * unchanged in both directions.
 */
#include "io/win32_file_name.h"

#include <gtest/gtest.h>

namespace sprite2bmp {
namespace {

TEST(Win32FileNameTest, NamesAreShownInTheCodePageWithQuestionMarksForTheRest) {
  struct Case {
    unsigned code_page;
    const wchar_t* name;
    const char* shown;
  };
  // The same accented letter is E9 in 1252, 82 in 437 and C3 A9 in 65001, which is UTF-8. The
  // emoji must become one four-byte sequence even where wchar_t has 16 bits and holds it as two
  // units.
  const Case cases[] = {
      {1252, L"data\\pack.dat", "data\\pack.dat"},
      {1252, L"caf\u00E9.pal", "caf\xE9.pal"},
      {1252, L"\u65E5\u672C.pal", "??.pal"},
      // No look-alike: "A" would name another file.
      {1252, L"\u0100.pal", "?.pal"},
      {437, L"caf\u00E9.pal", "caf\x82.pal"},
      {65001, L"caf\u00E9 \u65E5.pal", "caf\xC3\xA9 \xE6\x97\xA5.pal"},
      {65001, L"\U0001F600", "\xF0\x9F\x98\x80"},
      {1252, L"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.code_page << " " << c.shown);
    EXPECT_EQ(EncodeForCodePage(c.name, c.code_page), c.shown);
  }
}

TEST(Win32FileNameTest, AsciiNamesWidenUnchanged) {
  EXPECT_EQ(AsciiFileName("_12.bmp"), L"_12.bmp");
  EXPECT_EQ(NameForReport(L"a_0.bmp"), "a_0.bmp");
}

}  // namespace
}  // namespace sprite2bmp
