// The part of zlib's interface that the PNG writer uses, for the page's build, which has no zlib
// of its own: deflate is done by pako, a port of zlib's own deflate to JavaScript whose streams
// equal zlib's byte for byte, handed to the module as Module.deflater (zlib_deflate.cc).
#pragma once

#include <cstddef>

extern "C" {

typedef unsigned char Bytef;
typedef unsigned int uInt;
typedef unsigned long uLong;

struct z_stream_s {
  Bytef* next_in = nullptr;
  uInt avail_in = 0;
  uLong total_in = 0;
  Bytef* next_out = nullptr;
  uInt avail_out = 0;
  uLong total_out = 0;
  void* state = nullptr;
};
typedef z_stream_s z_stream;
typedef z_stream* z_streamp;

#define Z_NO_FLUSH 0
#define Z_SYNC_FLUSH 2
#define Z_FULL_FLUSH 3
#define Z_FINISH 4
#define Z_OK 0
#define Z_STREAM_END 1
#define Z_STREAM_ERROR (-2)
#define Z_MEM_ERROR (-4)
#define Z_BUF_ERROR (-5)
#define Z_DEFLATED 8
#define Z_DEFAULT_STRATEGY 0

int deflateInit2(z_streamp stream, int level, int method, int window_bits, int mem_level,
                 int strategy);
int deflate(z_streamp stream, int flush);
int deflateReset(z_streamp stream);
int deflateEnd(z_streamp stream);
uLong deflateBound(z_streamp stream, uLong source_size);
uLong crc32(uLong crc, const Bytef* bytes, uInt size);

}  // extern "C"
