// zlib's deflate for the page's build (zlib/zlib.h), over the deflater the module is handed:
// pako's Deflate, fed the input as it comes and with the same flushes, so that the stream equals
// the one zlib writes for the same calls.
#include <emscripten/emscripten.h>

#include <array>
#include <cstdint>
#include <new>
#include <vector>

#include "zlib.h"

namespace {

// The deflater's output not yet handed out, and what the stream was set up with.
struct DeflateState {
  int id = 0;  // the deflater's number on the JavaScript side
  int level = 0;
  int window_bits = 0;
  int mem_level = 0;
  int strategy = 0;
  bool finished = false;  // Z_FINISH was passed on
  std::vector<Bytef> pending;
  std::size_t handed = 0;  // bytes of `pending` handed out
};

// clang-format off
EM_JS(int, s2b_deflater_new, (int level, int window_bits, int mem_level, int strategy), {
  const deflaters = Module.deflaters || (Module.deflaters = new Map());
  Module.deflaterCount = (Module.deflaterCount || 0) + 1;
  const deflater = new Module.deflater.Deflate(
    { level, windowBits: window_bits, memLevel: mem_level, strategy });
  deflater.made = [];
  deflater.onData = (chunk) => deflater.made.push(chunk);
  deflater.onEnd = () => {};
  deflaters.set(Module.deflaterCount, deflater);
  return Module.deflaterCount;
});

// Passes `size` bytes at `at` with `flush`; returns the bytes of output made, for s2b_deflater_take.
EM_JS(int, s2b_deflater_push, (int id, const Bytef* at, std::size_t size, int flush), {
  const deflater = Module.deflaters.get(id);
  if (!deflater.push(HEAPU8.slice(at, at + size), flush)) return -1;
  return deflater.made.reduce((sum, chunk) => sum + chunk.length, 0);
});

// Copies the output made to `to` and forgets it.
EM_JS(void, s2b_deflater_take, (int id, Bytef* to), {
  const deflater = Module.deflaters.get(id);
  for (const chunk of deflater.made) {
    HEAPU8.set(chunk, to);
    to += chunk.length;
  }
  deflater.made = [];
});

EM_JS(void, s2b_deflater_end, (int id), { Module.deflaters.delete(id); });
// clang-format on

DeflateState* StateOf(z_streamp stream) {
  return stream == nullptr ? nullptr : static_cast<DeflateState*>(stream->state);
}

}  // namespace

extern "C" {

int deflateInit2(z_streamp stream, int level, int method, int window_bits, int mem_level,
                 int strategy) {
  if (stream == nullptr || method != Z_DEFLATED) return Z_STREAM_ERROR;
  auto* state = new (std::nothrow) DeflateState;
  if (state == nullptr) return Z_MEM_ERROR;
  state->level = level;
  state->window_bits = window_bits;
  state->mem_level = mem_level;
  state->strategy = strategy;
  state->id = s2b_deflater_new(level, window_bits, mem_level, strategy);
  stream->state = state;
  stream->total_in = stream->total_out = 0;
  return Z_OK;
}

int deflate(z_streamp stream, int flush) {
  DeflateState* state = StateOf(stream);
  if (state == nullptr) return Z_STREAM_ERROR;
  const bool input = stream->avail_in > 0;
  if (input || (flush != Z_NO_FLUSH && !state->finished)) {
    if (state->finished) return Z_STREAM_ERROR;
    const int made = s2b_deflater_push(state->id, stream->next_in, stream->avail_in, flush);
    if (made < 0) return Z_STREAM_ERROR;
    const std::size_t old = state->pending.size();
    state->pending.resize(old + static_cast<std::size_t>(made));
    if (made > 0) s2b_deflater_take(state->id, state->pending.data() + old);
    stream->next_in += stream->avail_in;
    stream->total_in += stream->avail_in;
    stream->avail_in = 0;
    state->finished = flush == Z_FINISH;
  }
  const std::size_t left = state->pending.size() - state->handed;
  const std::size_t give = left < stream->avail_out ? left : stream->avail_out;
  for (std::size_t i = 0; i < give; ++i) stream->next_out[i] = state->pending[state->handed + i];
  stream->next_out += give;
  stream->avail_out -= static_cast<uInt>(give);
  stream->total_out += give;
  state->handed += give;
  if (state->handed == state->pending.size()) {
    state->pending.clear();
    state->handed = 0;
    if (state->finished) return Z_STREAM_END;
  }
  return give > 0 || input ? Z_OK : Z_BUF_ERROR;
}

int deflateReset(z_streamp stream) {
  DeflateState* state = StateOf(stream);
  if (state == nullptr) return Z_STREAM_ERROR;
  s2b_deflater_end(state->id);
  state->id = s2b_deflater_new(state->level, state->window_bits, state->mem_level, state->strategy);
  state->finished = false;
  state->pending.clear();
  state->handed = 0;
  stream->total_in = stream->total_out = 0;
  return Z_OK;
}

int deflateEnd(z_streamp stream) {
  DeflateState* state = StateOf(stream);
  if (state == nullptr) return Z_STREAM_ERROR;
  s2b_deflater_end(state->id);
  delete state;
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
