// What bmp2sprite and the page's repack refuse, in the words both print.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

#include "image/frame_reader.h"

namespace sprite2bmp {

/// A run that failed; what() is the message for the user, naming the file concerned.
class PackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// "1 pixel", "1,234 pixels".
std::string PixelsText(std::size_t count);

/// "pixel (X, Y) is half-transparent (alpha 1 to 254); nothing written (...)" and the like.
std::string HalfTransparentText(const HalfTransparentPixels& half);

}  // namespace sprite2bmp
