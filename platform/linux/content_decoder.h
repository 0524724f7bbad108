// The gzip and deflate content codings of a body, undone with zlib as the body arrives.
#pragma once

#include <zlib.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagewick::platform {

// Undoes the gzip or deflate content coding of a body as it arrives (zlib). A deflate body may
// come with its zlib wrapper or without, as servers differ; the first two bytes tell which.
// A gzip body may hold several members, one after the other.
class ContentDecoder {
 public:
  enum class Coding { kGzip, kDeflate };
  // Takes each piece of output, (data, size); returns false to stop.
  using Sink = std::function<bool(const char* data, size_t size)>;

  explicit ContentDecoder(Coding coding);
  ~ContentDecoder();
  ContentDecoder(const ContentDecoder&) = delete;
  ContentDecoder& operator=(const ContentDecoder&) = delete;

  // Decodes the next bytes of the body and hands each piece of output to sink, which returns
  // false to stop. False when the bytes do not decode or sink stopped.
  bool Decode(std::string_view input, const Sink& sink);

  // Whether the coded stream came to its end; a body that stops before it was cut short.
  bool finished() const { return finished_; }

 private:
  bool Inflate(std::string_view input, const Sink& sink);

  static constexpr size_t kPieceBytes = 64 * 1024;  // of output at a time

  Coding coding_;
  z_stream stream_{};
  bool initialised_ = false;
  bool finished_ = false;
  std::string head_;  // the first bytes, until the stream can start
  std::vector<char> out_;
};

// The decoder for a Content-Encoding value: none for no coding (identity), nothing
// (nullopt) for one that cannot be decoded: anything but a single gzip, x-gzip or deflate.
std::optional<std::unique_ptr<ContentDecoder>> DecoderFor(std::string_view codings);

}  // namespace pagewick::platform
