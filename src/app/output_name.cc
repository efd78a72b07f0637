/*
 * Cuts the archive name at its last delimiter only if that is a dot, so "a.b/c" keeps its dot and
 * becomes "a.b/c_0.bmp".
 */
#include "app/output_name.h"

#include <string>

namespace sprite2bmp {

FileName OutputName(const FileName& archive, std::size_t image) {
  const FileNameChar delimiters[] = {'.', '\\', ':', '/', 0};
  const auto last = archive.find_last_of(delimiters);
  FileName name =
      last != FileName::npos && archive[last] == '.' ? archive.substr(0, last) : archive;
  name.push_back('_');
  name += AsciiFileName(std::to_string(image));
  name += AsciiFileName(".bmp");
  return name;
}

}  // namespace sprite2bmp
