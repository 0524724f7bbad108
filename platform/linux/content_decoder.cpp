/*
 * Undoes a gzip or deflate body piece by piece with zlib. Decode gathers the first bytes until the
 * form of the stream is known, opens the zlib stream with the matching window bits, and then
 * passes every piece to Inflate, which hands output to the sink in pieces of at most kPieceBytes.
 * DecoderFor reads a Content-Encoding list and gives the decoder, no decoder for identity, or
 * nullopt.
 */
#include "platform/linux/content_decoder.h"

#include <algorithm>
#include <utility>

#include "platform/ascii.h"
#include "platform/linux/curl_text.h"

namespace pagewick::platform {

ContentDecoder::ContentDecoder(Coding coding) : coding_(coding), out_(kPieceBytes) {}

ContentDecoder::~ContentDecoder() {
  if (initialised_) inflateEnd(&stream_);
}

bool ContentDecoder::Decode(std::string_view input, const Sink& sink) {
  if (!initialised_) {
    head_.append(input);
    // Deflate needs two bytes to tell a zlib wrapper from a raw stream; gzip can start at once.
    if (coding_ == Coding::kDeflate && head_.size() < 2) return true;
    int windowBits = 16 + MAX_WBITS;  // gzip
    if (coding_ == Coding::kDeflate) {
      const auto first = static_cast<unsigned char>(head_[0]);
      const auto second = static_cast<unsigned char>(head_[1]);
      // A zlib header has method 8 in its low four bits, and its two bytes read as one number
      // divide by 31: 0x78 0x9C is 30876 = 31 × 996, so it is wrapped; anything else is read as
      // raw deflate.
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

bool ContentDecoder::Inflate(std::string_view input, const Sink& sink) {
  stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream_.avail_in = static_cast<uInt>(input.size());
  bool outputFull = false;
  // Goes on while the last call filled the whole output, since zlib may hold more output with no
  // input left.
  while (stream_.avail_in > 0 || outputFull) {
    if (finished_) {  // bytes after the end: another gzip member, or garbage
      // A deflate stream that has ended takes no further bytes; a gzip one restarts for the next
      // member.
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

std::optional<std::unique_ptr<ContentDecoder>> DecoderFor(std::string_view codings) {
  std::unique_ptr<ContentDecoder> decoder;
  // Runs to the end, so the entry after the last comma is read too; "gzip, identity" gives a gzip
  // decoder, "gzip, deflate" gives nullopt and "" gives no decoder.
  for (size_t at = 0; at <= codings.size();) {
    const size_t end = std::min(codings.find(',', at), codings.size());
    const std::string_view coding = TrimBlanks(codings.substr(at, end - at));
    at = end + 1;
    if (coding.empty() || EqualsIgnoringAsciiCase(coding, "identity")) continue;
    if (decoder) return std::nullopt;  // codings one upon another
    if (EqualsIgnoringAsciiCase(coding, "gzip") || EqualsIgnoringAsciiCase(coding, "x-gzip")) {
      decoder = std::make_unique<ContentDecoder>(ContentDecoder::Coding::kGzip);
    } else if (EqualsIgnoringAsciiCase(coding, "deflate")) {
      decoder = std::make_unique<ContentDecoder>(ContentDecoder::Coding::kDeflate);
    } else {
      return std::nullopt;
    }
  }
  return decoder;
}

}  // namespace pagewick::platform
