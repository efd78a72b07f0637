#include "app/failure_report.h"

#include <cstdio>

namespace sprite2bmp {

std::string FailureReport(const ConversionError& error, const std::string& module_name) {
  char site[9];
  std::snprintf(site, sizeof site, "%08X", static_cast<unsigned>(error.site()));
  std::string message = error.what();
  if (!message.empty() && message.back() != '.') message += '.';

  std::string report = std::string("Exception ") + ErrorKindName(error.kind()) + " in module " +
                       module_name + " at " + site + ".\n" + message;
  if (report.size() > kMaxReportLength) report.resize(kMaxReportLength);
  return report + "\r\n";
}

}  // namespace sprite2bmp
