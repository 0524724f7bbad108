// Text helpers of the libcurl half: blanks, zero bytes and header lines.
#pragma once

#include <string_view>

#include "platform/ascii.h"

namespace pagewick::platform {

// s without blanks and tabs before it, nor blanks, tabs and line ends after it.
inline std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

inline bool HasZeroByte(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// Calls f on each line of text, the line ending (\r\n or \n) removed.
template <typename F>
void ForEachLine(std::string_view text, F f) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    f(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// Whether the codings of a Transfer-Encoding (its lines joined by ", ") are chunked and nothing
// else: the one transfer coding this layer takes, since any other would be decoded by curl
// unasked or would leave the body's end to the connection.
//   IsChunkedAlone("chunked") and IsChunkedAlone("Chunked ,") are true;
//   IsChunkedAlone("gzip, chunked"), IsChunkedAlone("identity") and IsChunkedAlone("") are false
inline bool IsChunkedAlone(std::string_view codings) {
  int chunked = 0;
  while (true) {
    const size_t comma = codings.find(',');
    const std::string_view coding = TrimBlanks(codings.substr(0, comma));
    if (EqualsIgnoringAsciiCase(coding, "chunked")) {
      ++chunked;
    } else if (!coding.empty()) {
      return false;
    }
    if (comma == std::string_view::npos) return chunked == 1;
    codings.remove_prefix(comma + 1);
  }
}

}  // namespace pagewick::platform
