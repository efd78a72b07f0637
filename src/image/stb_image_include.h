// stb_image as both of its readers include it: the one in frame_reader.cc and the tests' own.
// Define STB_IMAGE_IMPLEMENTATION and the STBI_ options first.
#pragma once

// At -O3 GCC inlines stb_image into our code and reports fields as maybe uninitialised that
// only reading through callbacks uses, which we never do; a system header does not hide that.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <stb_image.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
