/*
 * Maps the failure kind of an IoError to a fixed wording and joins it with the module name and,
 * for some kinds, the file's name into one report.
 */
#include "app/failure_report.h"

#include <cstdio>

namespace sprite2bmp {
namespace {

struct ReportWording {
  const char* kind;
  unsigned location;
  bool names_file;
  const char* message;  // followed by the file's name where names_file is set
};

// Scripts match these words and numbers: they never change.
ReportWording WordingFor(IoFailure failure) {
  switch (failure) {
    case IoFailure::kOpenInput:
      return {"EFOpenError", 0x0040'1A10, true, "Cannot open file "};
    case IoFailure::kCreateOutput:
    case IoFailure::kReplace:  // the converter replaces no file this way
      return {"EFCreateError", 0x0040'1B20, true, "Cannot create file "};
    case IoFailure::kWrite:
      return {"EWriteError", 0x0040'1C30, false, "Stream write error"};
    case IoFailure::kClose:
      return {"EWriteError", 0x0040'1C48, false, "Stream write error"};
  }
  return {"Exception", 0, false, "Unknown failure"};
}

}  // namespace

std::string FailureReport(const IoError& error, const std::string& module_name) {
  const ReportWording wording = WordingFor(error.failure());
  // Room for eight hexadecimal digits and the terminating null: 0x00401A10 prints as "00401A10".
  char location[9];
  std::snprintf(location, sizeof location, "%08X", wording.location);
  std::string message = wording.message;
  if (wording.names_file) message += NameForReport(error.name());
  // A file name may itself end in a dot, so one is added only where it is missing. back() needs a
  // non-empty message, which every wording provides.
  if (message.back() != '.') message += '.';

  std::string report = std::string("Exception ") + wording.kind + " in module " + module_name +
                       " at " + location + ".\n" + message;
  // The cut comes before the line end is added, so a shortened report still ends in "\r\n" and has
  // at most 1025 characters.
  if (report.size() > kMaxReportLength) report.resize(kMaxReportLength);
  return report + "\r\n";
}

}  // namespace sprite2bmp
