// zlib's deflate for the page's build (zlib/zlib.h), over the deflater the module is handed:
// pako's own zlib port (its lib/zlib functions, not its Deflate class), driven call for call as
// zlib is, so that the stream equals the one zlib writes. pako reads and writes the module's
// memory in place: no bytes are copied across.
#include <emscripten/emscripten.h>

#include <array>
#include <cstdint>

#include "zlib.h"

namespace {

// clang-format off
// Sets up a stream; returns its number on the JavaScript side.
EM_JS(int, s2b_deflater_new, (int level, int window_bits, int mem_level, int strategy), {
  const zlib = Module.deflater;
  const streams = Module.deflateStreams || (Module.deflateStreams = new Map());
  Module.deflateStreamCount = (Module.deflateStreamCount || 0) + 1;
  const stream = new zlib.ZStream();
  if (zlib.deflateInit2(stream, level, 8, window_bits, mem_level, strategy) !== 0) return 0;
  streams.set(Module.deflateStreamCount, stream);
  return Module.deflateStreamCount;
});

// pako's reset clears the hash heads one element at a time, which costs more than compressing a
// small frame: its table is swapped for an empty one during the reset and cleared at once.
EM_JS(void, s2b_deflater_reset, (int id), {
  const stream = Module.deflateStreams.get(id);
  const state = stream.state;
  const head = state.head;
  state.head = new Uint16Array(0);
  Module.deflater.deflateReset(stream);
  state.head = head;
  head.fill(0);
});

// One deflate() call over the module's memory; `counts` receives the bytes taken and made.
EM_JS(int, s2b_deflater_run, (int id, const Bytef* from, unsigned in_size, Bytef* to,
                              unsigned out_size, int flush, std::uint32_t* counts), {
  const stream = Module.deflateStreams.get(id);
  stream.input = HEAPU8;
  stream.next_in = from;
  stream.avail_in = in_size;
  stream.output = HEAPU8;
  stream.next_out = to;
  stream.avail_out = out_size;
  const status = Module.deflater.deflate(stream, flush);
  HEAPU32[counts >> 2] = in_size - stream.avail_in;
  HEAPU32[(counts >> 2) + 1] = out_size - stream.avail_out;
  // The memory may grow before the next call, which hands the new view.
  stream.input = null;
  stream.output = null;
  return status;
});

EM_JS(void, s2b_deflater_end, (int id), { Module.deflateStreams.delete(id); });
// clang-format on

int IdOf(z_streamp stream) {
  return stream == nullptr ? 0 : static_cast<int>(reinterpret_cast<std::intptr_t>(stream->state));
}

}  // namespace

extern "C" {

int deflateInit2(z_streamp stream, int level, int method, int window_bits, int mem_level,
                 int strategy) {
  if (stream == nullptr || method != Z_DEFLATED) return Z_STREAM_ERROR;
  const int id = s2b_deflater_new(level, window_bits, mem_level, strategy);
  if (id == 0) return Z_STREAM_ERROR;
  stream->state = reinterpret_cast<void*>(static_cast<std::intptr_t>(id));
  stream->total_in = stream->total_out = 0;
  return Z_OK;
}

int deflate(z_streamp stream, int flush) {
  const int id = IdOf(stream);
  if (id == 0) return Z_STREAM_ERROR;
  std::array<std::uint32_t, 2> counts{};
  const int status = s2b_deflater_run(id, stream->next_in, stream->avail_in, stream->next_out,
                                      stream->avail_out, flush, counts.data());
  stream->next_in += counts[0];
  stream->avail_in -= counts[0];
  stream->total_in += counts[0];
  stream->next_out += counts[1];
  stream->avail_out -= counts[1];
  stream->total_out += counts[1];
  return status;
}

int deflateReset(z_streamp stream) {
  const int id = IdOf(stream);
  if (id == 0) return Z_STREAM_ERROR;
  s2b_deflater_reset(id);
  stream->total_in = stream->total_out = 0;
  return Z_OK;
}

int deflateEnd(z_streamp stream) {
  const int id = IdOf(stream);
  if (id == 0) return Z_STREAM_ERROR;
  s2b_deflater_end(id);
  stream->state = nullptr;
  return Z_OK;
}

// zlib's bound for stored blocks, which holds whatever the level.
uLong deflateBound(z_streamp, uLong size) {
  return size + ((size + 7) >> 3) + ((size + 63) >> 6) + 5 + 6;
}

// The CRC of PNG chunks (ISO 3309), as zlib's crc32 computes it.
uLong crc32(uLong crc, const Bytef* bytes, uInt size) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  if (bytes == nullptr) return 0;
  std::uint32_t c = static_cast<std::uint32_t>(crc) ^ 0xFFFFFFFFU;
  for (uInt i = 0; i < size; ++i) c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFU;
}

}  // extern "C"
