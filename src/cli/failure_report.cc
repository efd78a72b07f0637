#include "cli/failure_report.h"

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
    case IoFailure::kCreateFolder:  // a folder for the outputs is created like an output
    case IoFailure::kReplace:       // the converter replaces no file this way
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
  char location[9];
  std::snprintf(location, sizeof location, "%08X", wording.location);
  std::string message = wording.message;
  if (wording.names_file) message += NameForReport(error.name());
  if (message.back() != '.') message += '.';

  std::string report = std::string("Exception ") + wording.kind + " in module " + module_name +
                       " at " + location + ".\n" + message;
  if (report.size() > kMaxReportLength) report.resize(kMaxReportLength);
  return report + "\r\n";
}

std::string QuotedName(const FileName& name) {
  // Appended piece by piece: "'" + std::string&& draws a false -Wrestrict from g++ 12.
  std::string quoted = "'";
  quoted += NameForReport(name);
  quoted += '\'';
  return quoted;
}

std::string FailureMessage(const IoError& error, const std::string& input_kind) {
  std::string what;
  switch (error.failure()) {
    case IoFailure::kOpenInput:
      what = "cannot open " + input_kind;
      break;
    case IoFailure::kCreateOutput:
      what = "cannot create";
      break;
    case IoFailure::kCreateFolder:
      what = "cannot create folder";
      break;
    case IoFailure::kWrite:
      what = "cannot write";
      break;
    case IoFailure::kClose:
      what = "cannot finish writing";
      break;
    case IoFailure::kReplace:
      what = "cannot replace";
      break;
  }
  what += ' ';
  what += QuotedName(error.name());
  return error.cause().empty() ? what : what + ": " + error.cause();
}

}  // namespace sprite2bmp
