// The failures that end a run.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace sprite2bmp {

enum class ErrorKind { EFOpenError, EFCreateError, EWriteError };

/// The kind's name as shown in the failure report.
const char* ErrorKindName(ErrorKind kind);

/// Where a failure arose; shown in the report as eight hexadecimal digits.
enum class FailureSite : std::uint32_t {
  kOpenInput = 0x0040'1A10,
  kCreateOutput = 0x0040'1B20,
  kWriteOutput = 0x0040'1C30,
  kCloseOutput = 0x0040'1C48,
};

/// A failure that ends the run; nothing in the tool catches it but the top-level handler.
class ConversionError : public std::runtime_error {
 public:
  ConversionError(ErrorKind kind, std::string message, FailureSite site)
      : std::runtime_error(std::move(message)), kind_(kind), site_(site) {}

  ErrorKind kind() const { return kind_; }
  FailureSite site() const { return site_; }

 private:
  ErrorKind kind_;
  FailureSite site_;
};

}  // namespace sprite2bmp
