/*
 * Parses HTTP/1.1 bytes for loopback servers and tests. HeadLength finds the blank line and
 * CrLfLines splits the head. HeaderLines drops the start line, stops at the first empty line, and
 * feeds HeaderValue, AnnouncedLength and ParseMessage.
 */
#include "tests/support/wire.h"

#include <algorithm>

#include "platform/ascii.h"

namespace pagewick::testing {
namespace {

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::vector<std::string> CrLfLines(std::string_view text) {
  std::vector<std::string> lines;
  // Empty input gives no lines, and a trailing CR LF adds no empty last line.
  while (!text.empty()) {
    const size_t end = text.find("\r\n");
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 2);
  }
  return lines;
}

size_t HeadLength(std::string_view bytes) {
  const size_t blank = bytes.find("\r\n\r\n");
  return blank == std::string_view::npos ? blank : blank + 4;
}

std::vector<std::string> HeaderLines(std::string_view head) {
  std::vector<std::string> lines = CrLfLines(head);
  if (lines.empty()) return lines;
  lines.erase(lines.begin());
  // The first empty line is the head's blank line; it and anything after it, such as body lines of
  // a whole message, are dropped.
  lines.erase(std::find(lines.begin(), lines.end(), ""), lines.end());
  return lines;
}

std::optional<std::string> HeaderValue(std::string_view head, std::string_view name) {
  for (const std::string& line : HeaderLines(head)) {
    const size_t colon = line.find(':');
    // The name must equal everything before the first colon, blanks included.
    if (colon != std::string::npos &&
        platform::EqualsIgnoringAsciiCase(std::string_view(line).substr(0, colon), name)) {
      return std::string(Trimmed(std::string_view(line).substr(colon + 1)));
    }
  }
  return std::nullopt;
}

uint64_t AnnouncedLength(std::string_view head) {
  const std::optional<std::string> value = HeaderValue(head, "Content-Length");
  constexpr uint64_t kLargest = UINT64_MAX;
  uint64_t length = 0;
  for (size_t i = 0; value && i < value->size() && (*value)[i] >= '0' && (*value)[i] <= '9'; ++i) {
    const uint64_t digit = static_cast<uint64_t>((*value)[i] - '0');
    // Saturates instead of wrapping: once length * 10 + digit would pass UINT64_MAX it stays
    // there, and digits stop at the first non-digit, so "12ab" gives 12.
    length = length > (kLargest - digit) / 10 ? kLargest : length * 10 + digit;
  }
  return length;
}

WireMessage ParseMessage(std::string_view bytes) {
  const size_t headLength = HeadLength(bytes);
  const std::string_view head = bytes.substr(0, headLength);
  WireMessage message;
  message.startLine = std::string(head.substr(0, head.find("\r\n")));
  message.headerLines = HeaderLines(head);
  // Without a blank line headLength is npos, so head took every byte and the body stays empty.
  if (headLength != std::string_view::npos) message.body = std::string(bytes.substr(headLength));
  return message;
}

std::string RequestMethod(std::string_view requestLine) {
  return std::string(requestLine.substr(0, requestLine.find(' ')));
}

std::string RequestTarget(std::string_view requestLine) {
  const size_t start = requestLine.find(' ');
  if (start == std::string_view::npos) return {};
  // With no second space the target runs to the line's end: "GET /a" gives "/a".
  const size_t end = requestLine.find(' ', start + 1);
  return std::string(
      requestLine.substr(start + 1, end == std::string_view::npos ? end : end - start - 1));
}

}  // namespace pagewick::testing
