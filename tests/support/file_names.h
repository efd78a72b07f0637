// File names in tests, which run both where names are bytes and where they are UTF-16.
#pragma once

#include <cstddef>

#include "io/file_name.h"

namespace sprite2bmp {

/// "a.dat"_fn: an ASCII file name in the system's own character type.
inline FileName operator""_fn(const char* text, std::size_t size) {
  return AsciiFileName({text, size});
}

}  // namespace sprite2bmp
