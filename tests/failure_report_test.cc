/*
 * Pins down, character by character, the two texts made from an IoError. FailureReport takes a
 * module name and gives the exception-style report with its fixed addresses, while FailureMessage
 * takes a word for the kind of input and gives a plain sentence with the cause. Both are checked
 * from tables of cases, so a change to any wording, address or line ending shows up here.
 */
#include "engine/failure_report.h"

#include <gtest/gtest.h>

#include "support/file_names.h"

namespace sprite2bmp {
namespace {

// The report closes with one full stop: an empty name gives "file .", while "a." already ends in
// one and gets no second. The two lines are parted by a bare \n, but the end is \r\n.
TEST(FailureReportTest, FormAndFullStop) {
  struct Case {
    IoFailure failure;
    FileName name;
    const char* report;
  };
  const Case cases[] = {
      {IoFailure::kOpenInput, ""_fn,
       "Exception EFOpenError in module tool.exe at 00401A10.\nCannot open file .\r\n"},
      {IoFailure::kCreateOutput, "x_0.bmp"_fn,
       "Exception EFCreateError in module tool.exe at 00401B20.\nCannot create file x_0.bmp.\r\n"},
      {IoFailure::kOpenInput, "a."_fn,
       "Exception EFOpenError in module tool.exe at 00401A10.\nCannot open file a.\r\n"},
      {IoFailure::kWrite, "x_0.bmp"_fn,
       "Exception EWriteError in module tool.exe at 00401C30.\nStream write error.\r\n"},
      {IoFailure::kClose, "x_0.bmp"_fn,
       "Exception EWriteError in module tool.exe at 00401C48.\nStream write error.\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FailureReport(IoError(c.failure, c.name), "tool.exe"), c.report);
  }
}

// The limit counts the text before the closing \r\n, hence the + 2. Ending in "nn\r\n" shows that
// the cut falls inside the name, that no full stop is added after it, and that the line ending
// survives.
TEST(FailureReportTest, LongReportsAreCutToTheBuffer) {
  const std::string name(2000, 'n');
  const std::string report =
      FailureReport(IoError(IoFailure::kOpenInput, AsciiFileName(name)), "sprite2bmp");
  ASSERT_EQ(report.size(), kMaxReportLength + 2);
  EXPECT_EQ(report.substr(0, 10), "Exception ");
  EXPECT_EQ(report.substr(report.size() - 4), "nn\r\n");
}

TEST(FailureReportTest, MessageSaysWhatFailedOnWhichFileAndWhy) {
  struct Case {
    IoError error;
    const char* message;
  };
  // The cause follows a colon. The kClose case is built without one, and its message stops after
  // the name.
  const Case cases[] = {
      {IoError(IoFailure::kOpenInput, "low.pal"_fn, "No such file or directory"),
       "cannot open palette 'low.pal': No such file or directory"},
      {IoError(IoFailure::kCreateOutput, "x_0.bmp"_fn, "held by another program"),
       "cannot create 'x_0.bmp': held by another program"},
      {IoError(IoFailure::kCreateFolder, "out"_fn, "Permission denied"),
       "cannot create folder 'out': Permission denied"},
      {IoError(IoFailure::kWrite, "x_0.bmp"_fn, "No space left on device"),
       "cannot write 'x_0.bmp': No space left on device"},
      {IoError(IoFailure::kClose, "x_0.bmp"_fn), "cannot finish writing 'x_0.bmp'"},
  };
  for (const Case& c : cases) EXPECT_EQ(FailureMessage(c.error, "palette"), c.message);
  // A folder is created and reported like an output file.
  EXPECT_EQ(FailureReport(IoError(IoFailure::kCreateFolder, "out"_fn), "t"),
            "Exception EFCreateError in module t at 00401B20.\nCannot create file out.\r\n");
}

}  // namespace
}  // namespace sprite2bmp
