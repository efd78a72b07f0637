// Inputs that convert, but almost surely not as the user meant: a palette given as the archive,
// a stray file taken as a palette. The warnings change nothing that is written.
#pragma once

#include <string>
#include <vector>

#include "convert/convert_run.h"

namespace sprite2bmp {

/// What the names alone show, before any file is opened: the archive also named as a palette.
std::vector<std::string> NameWarnings(const ConversionInputs& inputs);

/// What the files show once read, before anything is written: a palette file that is not
/// 2,058 bytes long, an index that runs past the end of the archive, images whose data lies
/// outside the archive.
std::vector<std::string> InputWarnings(const ConversionInputs& inputs, const InputFacts& facts);

}  // namespace sprite2bmp
