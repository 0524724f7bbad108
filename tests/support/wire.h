// HTTP/1.1 messages as they cross the wire, read the one way for every loopback server and
// every test that looks at what a client sent or a server answered: where the head ends, its
// start line, its header lines, the body length it announces.
//
//   const std::string bytes = "POST /f HTTP/1.1\r\nHost: h\r\ncontent-length: 2\r\n\r\nab";
//   HeadLength(bytes) == 50                  (through the blank line; npos until it has come)
//   WireMessage m = ParseMessage(bytes);     // m.startLine "POST /f HTTP/1.1",
//                                            // m.headerLines {"Host: h", "content-length: 2"},
//                                            // m.body "ab"
//   AnnouncedLength(bytes) == 2              (the first Content-Length, in any case)
//   RequestMethod(m.startLine) == "POST", RequestTarget(m.startLine) == "/f"
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagewick::testing {

// The lines of text, each without its CR LF; a last piece without one is a line unless empty.
//   CrLfLines("a\r\n\r\nb") == {"a", "", "b"},  CrLfLines("a\r\n") == {"a"}
std::vector<std::string> CrLfLines(std::string_view text);

// The head's length through its blank line ("\r\n\r\n"); npos while the head is incomplete.
size_t HeadLength(std::string_view bytes);

// The head's header lines, after its start line and up to the blank line, in order.
std::vector<std::string> HeaderLines(std::string_view head);

// The value of the head's first header line named name (in any case), without the blanks
// around it; none when there is no such line.
std::optional<std::string> HeaderValue(std::string_view head, std::string_view name);

// The body length the head's first Content-Length line announces (its leading digits, the
// largest number when they go beyond it); 0 when none.
uint64_t AnnouncedLength(std::string_view head);

struct WireMessage {
  std::string startLine;  // request or status line, without CR LF
  std::vector<std::string> headerLines;
  std::string body;  // whatever follows the blank line; nothing without one
};

// A whole message; without a blank line, all the bytes are head.
WireMessage ParseMessage(std::string_view bytes);

// The first and second words of a request line: "GET /a?b HTTP/1.1" gives "GET" and "/a?b".
std::string RequestMethod(std::string_view requestLine);
std::string RequestTarget(std::string_view requestLine);

}  // namespace pagewick::testing
