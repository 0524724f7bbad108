/*
 * Deflates a whole buffer in a single zlib call, with gzip, zlib or headerless framing chosen by
 * the window-bits value.
 */
#include "tests/support/compression.h"

#include <zlib.h>

#include <stdexcept>

namespace pagewick::testing {

std::string Compress(std::string_view bytes, Wrap wrap) {
  // zlib reads 15 as a 32 KiB window with a zlib header; 15 + 16 = 31 adds a gzip wrapper instead,
  // and -15 writes no header at all.
  const int windowBits = wrap == Wrap::kGzip ? 31 : wrap == Wrap::kZlib ? 15 : -15;
  z_stream stream{};
  if (deflateInit2(&stream, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  std::string out(deflateBound(&stream, bytes.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

}  // namespace pagewick::testing
