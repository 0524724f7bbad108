#include "platform/linux/content_decoder.h"

#include <algorithm>

#include "platform/ascii.h"
#include "platform/linux/curl_text.h"

namespace pagewick::platform {

std::optional<std::unique_ptr<ContentDecoder>> DecoderFor(std::string_view codings) {
  std::unique_ptr<ContentDecoder> decoder;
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
