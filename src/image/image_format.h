// The picture files the programs write a frame as.
#pragma once

namespace sprite2bmp {

enum class ImageFormat { kBmp, kPng };

/// The extension of a file of `format`: ".bmp" or ".png".
constexpr const char* ExtensionOf(ImageFormat format) {
  return format == ImageFormat::kPng ? ".png" : ".bmp";
}

}  // namespace sprite2bmp
