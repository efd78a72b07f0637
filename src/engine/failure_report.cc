#include "engine/failure_report.h"

#include <cstdio>

namespace sprite2bmp {
namespace {

// Everything said about one kind of failure: the classic report and the message in words.
struct FailureWording {
  const char* kind;
  unsigned location;
  bool names_file;
  const char* report;  // followed by the file's name where names_file is set
  // "cannot ..." before the quoted name; for an input the name's kind comes in between.
  const char* words;
  // The same where the file is a finished file being replaced by a new one written beside it.
  const char* replacing_words;
};

// Scripts match the reports' words and numbers: they never change.
FailureWording WordingFor(IoFailure failure) {
  switch (failure) {
    case IoFailure::kOpenInput:
      return {"EFOpenError", 0x0040'1A10, true, "Cannot open file ", "cannot open", "cannot open"};
    case IoFailure::kCreateOutput:
      return {"EFCreateError",       0x0040'1B20,     true,
              "Cannot create file ", "cannot create", "cannot create a new file beside"};
    case IoFailure::kCreateFolder:  // a folder for the outputs is reported like an output
      return {"EFCreateError",        0x0040'1B20,           true, "Cannot create file ",
              "cannot create folder", "cannot create folder"};
    case IoFailure::kReplace:  // the converter replaces no file this way
      return {"EFCreateError",       0x0040'1B20,      true,
              "Cannot create file ", "cannot replace", "cannot replace"};
    case IoFailure::kWrite:
      return {"EWriteError",        0x0040'1C30,    false,
              "Stream write error", "cannot write", "cannot write the new"};
    case IoFailure::kClose:
      return {"EWriteError",
              0x0040'1C48,
              false,
              "Stream write error",
              "cannot finish writing",
              "cannot finish writing the new"};
  }
  return {"Exception", 0, false, "Unknown failure", "cannot use", "cannot use"};
}

std::string Message(const IoError& error, std::string what) {
  what += ' ';
  what += QuotedName(error.name());
  return error.cause().empty() ? what : what + ": " + error.cause();
}

}  // namespace

std::string FailureReport(const IoError& error, const std::string& module_name) {
  const FailureWording wording = WordingFor(error.failure());
  char location[9];
  std::snprintf(location, sizeof location, "%08X", wording.location);
  std::string message = wording.report;
  if (wording.names_file) message += NameForReport(error.name());
  if (message.back() != '.') message += '.';

  std::string report = std::string("Exception ") + wording.kind + " in module " + module_name +
                       " at " + location + ".\n" + message;
  if (report.size() > kMaxReportLength) report.resize(kMaxReportLength);
  return report + "\r\n";
}

std::string FailureMessage(const IoError& error, const std::string& input_kind) {
  std::string what = WordingFor(error.failure()).words;
  if (error.failure() == IoFailure::kOpenInput) what += ' ' + input_kind;
  return Message(error, std::move(what));
}

std::string ReplaceFailureMessage(const IoError& error) {
  return Message(error, WordingFor(error.failure()).replacing_words) + "; " +
         QuotedName(error.name()) + " is unchanged";
}

namespace {

std::string KindText(FileFacts::Kind kind) {
  switch (kind) {
    case FileFacts::Kind::kFolder:
      return " is a folder";
    case FileFacts::Kind::kLink:
      return " is a symbolic link";
    case FileFacts::Kind::kOther:
      return " is a FIFO, device or socket, not a file";
    case FileFacts::Kind::kNone:
    case FileFacts::Kind::kFile:
      break;
  }
  return {};
}

}  // namespace

std::string OutputObstacleText(const FileName& output, const OutputObstacle& obstacle) {
  using Kind = OutputObstacle::Kind;
  switch (obstacle.kind) {
    case Kind::kNone:
      return {};
    case Kind::kInput:
      if (obstacle.input != nullptr && !SameFileName(*obstacle.input, output)) {
        return QuotedName(output) + " is the input " + QuotedName(*obstacle.input) +
               " under another name";
      }
      return QuotedName(output) + " is an input of this run";
    case Kind::kLink:
      return QuotedName(output) + KindText(FileFacts::Kind::kLink);
    case Kind::kFolder:
      return QuotedName(output) + KindText(FileFacts::Kind::kFolder);
    case Kind::kNotAFile:
      return QuotedName(output) + KindText(FileFacts::Kind::kOther);
  }
  return {};
}

std::string InputKindText(const FileName& input, FileFacts::Kind kind) {
  // A folder fails to open at once, and is reported as such.
  if (kind != FileFacts::Kind::kOther) return {};
  return QuotedName(input) + KindText(kind);
}

std::string OutOfMemoryReport(const std::string& module_name) {
  return "Exception EOutOfMemory in module " + module_name + " at 00401D10.\nOut of memory.\r\n";
}

}  // namespace sprite2bmp
