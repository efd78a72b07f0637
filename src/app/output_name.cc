#include "app/output_name.h"

#include <string>

namespace sprite2bmp {

FileName OutputName(const FileName& archive, std::size_t image) {
  // Appended piece by piece: "_" + std::to_string() trips a false -Wrestrict in g++ 12.
  std::string ascii = "_";
  ascii += std::to_string(image);
  ascii += ".bmp";
  const FileName suffix = AsciiFileName(ascii);
  const FileNameChar delimiters[] = {'.', '\\', ':', '/', 0};
  const auto last = archive.find_last_of(delimiters);
  if (last != FileName::npos && archive[last] == '.') return archive.substr(0, last) + suffix;
  return archive + suffix;
}

}  // namespace sprite2bmp
