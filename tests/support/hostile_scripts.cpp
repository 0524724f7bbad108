/*
 * Builds the hostile scripts as lambdas over RawConnection. The sending ones stop as soon as Send
 * reports that the peer has gone. The waiting ones stop when WaitForStop reports that the server
 * is stopping. Announcing only assembles the bytes of its answer and leaves the sending to Reply.
 */
#include "tests/support/hostile_scripts.h"

#include <utility>

namespace pagewick::testing {

RawHttpServer::Script Trickle(std::string atOnce, std::string trickled,
                              std::chrono::milliseconds interval) {
  return [=](const RecordedRequest&, RawConnection& connection) {
    if (!connection.Send(atOnce)) return;
    for (size_t sent = 0;; ++sent) {
      // Past the end of trickled the counter keeps growing and each further byte is 'x'.
      const char byte = sent < trickled.size() ? trickled[sent] : 'x';
      if (!connection.Send(std::string_view(&byte, 1))) return;
      if (connection.WaitForStop(interval)) return;
    }
  };
}

RawHttpServer::Script Silent() {
  return [](const RecordedRequest&, RawConnection& connection) {
    connection.WaitForStop(std::chrono::seconds(30));
  };
}

RawHttpServer::Script Endless() {
  return [](const RecordedRequest&, RawConnection& connection) {
    if (!connection.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return;
    const std::string filler(16 * 1024, 'x');
    while (connection.Send(filler)) {
    }
  };
}

RawHttpServer::Script Announcing(std::string contentLength, std::string body) {
  std::string answer = "HTTP/1.1 200 OK\r\n";
  // An empty contentLength leaves out the header, so the body runs until the connection closes.
  if (!contentLength.empty()) answer += "Content-Length: " + contentLength + "\r\n";
  answer += "Connection: close\r\n\r\n" + body;
  return RawHttpServer::Reply(std::move(answer));
}

}  // namespace pagewick::testing
