// The gzip and deflate content codings of a body, undone with zlib as the body arrives.
#pragma once

#include <zlib.h>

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
  explicit ContentDecoder(Coding coding) : coding_(coding), out_(kPieceBytes) {}
  ~ContentDecoder() {
    if (initialised_) inflateEnd(&stream_);
  }
  ContentDecoder(const ContentDecoder&) = delete;
  ContentDecoder& operator=(const ContentDecoder&) = delete;

  // Decodes the next bytes of the body and hands each piece of output to sink(data, size),
  // which returns false to stop. False when the bytes do not decode or sink stopped.
  template <typename Sink>
  bool Decode(std::string_view input, Sink sink) {
    if (!initialised_) {
      head_.append(input);
      if (coding_ == Coding::kDeflate && head_.size() < 2) return true;
      int windowBits = 16 + MAX_WBITS;  // gzip
      if (coding_ == Coding::kDeflate) {
        const auto first = static_cast<unsigned char>(head_[0]);
        const auto second = static_cast<unsigned char>(head_[1]);
        const bool wrapped = (first & 0x0F) == Z_DEFLATED && ((first << 8) | second) % 31 == 0;
        windowBits = wrapped ? MAX_WBITS : -MAX_WBITS;
      }
      if (inflateInit2(&stream_, windowBits) != Z_OK) return false;
      initialised_ = true;
      const std::string head = std::move(head_);
      return Inflate(head, sink);
    }
    return Inflate(input, sink);
  }

  // Whether the coded stream came to its end; a body that stops before it was cut short.
  bool finished() const { return finished_; }

 private:
  template <typename Sink>
  bool Inflate(std::string_view input, Sink sink) {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream_.avail_in = static_cast<uInt>(input.size());
    bool outputFull = false;
    while (stream_.avail_in > 0 || outputFull) {
      if (finished_) {  // bytes after the end: another gzip member, or garbage
        if (coding_ != Coding::kGzip || inflateReset(&stream_) != Z_OK) return false;
        finished_ = false;
      }
      stream_.next_out = reinterpret_cast<Bytef*>(out_.data());
      stream_.avail_out = static_cast<uInt>(out_.size());
      const int result = inflate(&stream_, Z_NO_FLUSH);
      const size_t produced = out_.size() - stream_.avail_out;
      if (produced > 0 && !sink(out_.data(), produced)) return false;
      outputFull = stream_.avail_out == 0;
      if (result == Z_STREAM_END) {
        finished_ = true;
        outputFull = false;  // everything of this member is out
      } else if (result == Z_BUF_ERROR && produced == 0) {
        break;  // needs more input
      } else if (result != Z_OK && result != Z_BUF_ERROR) {
        return false;
      }
    }
    return true;
  }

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
