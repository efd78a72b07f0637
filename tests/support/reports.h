// The failure report as a user sees it, written out in full so that tests state the contract.
#pragma once

#include <string>

namespace sprite2bmp::test_support {

/// The name the built program reports itself by.
#ifdef _WIN32
inline constexpr const char kModule[] = "sprite2bmp.exe";
#else
inline constexpr const char kModule[] = "sprite2bmp";
#endif

/// "Exception KIND in module MODULE at LOCATION.\nMESSAGE.\r\n"
inline std::string ExpectedReport(const std::string& kind, const std::string& location,
                                  const std::string& message) {
  return "Exception " + kind + " in module " + kModule + " at " + location + ".\n" + message +
         ".\r\n";
}

}  // namespace sprite2bmp::test_support
