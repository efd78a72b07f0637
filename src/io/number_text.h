// Numbers as the programs' messages write them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sprite2bmp {

/// `number` with a comma between each group of three digits: "26,729".
inline std::string GroupedNumber(std::uint64_t number) {
  std::string digits = std::to_string(number);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  return digits;
}

}  // namespace sprite2bmp
