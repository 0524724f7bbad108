// pagewick-echo-recorder: the raw recorder as a program of its own, for test programs that cannot
// hold it in-process (the Windows tests, which run under Wine and connect to 127.0.0.1). Every
// request is answered with its own bytes as the body, so the caller sees exactly what went out:
//   /status/404...  -> status 404, the request as the body
//   /cut...         -> status 200 announcing 100000 bytes, then 7 bytes and the connection closed
//   /gzip...        -> status 200, the request gzipped when it asks for gzip (Accept-Encoding)
//   /te-gzip...     -> a bomb under "Transfer-Encoding: gzip": 40 MiB of zeros in about 40 KiB,
//                      until the connection closes; /te-gzip-chunked... the same under
//                      "gzip, chunked", chunked; /te-deflate... zlib-wrapped under "deflate"
//   /te-identity... -> "Transfer-Encoding: identity", Content-Length 9000, 5000 bytes, closed
//   /auth...        -> Basic authentication: 401 unless the request carries user:secret; then
//                      /auth-hop... redirects (302) to /landing on the recorder's second port,
//                      anything else is answered as below
//   /raw-redirect   -> 302 to "/ok\xca\xe9 x?a=\xb1\xca", as raw bytes
//   anything else   -> status 200, the request as the body
// It listens on two ports, prints "recorder on http://127.0.0.1:PORT" for the first and serves
// until SIGINT or SIGTERM.
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/compression.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/wire.h"

int main() {
  using pagewick::testing::Compress;
  using pagewick::testing::HeaderValue;
  using pagewick::testing::HttpAnswer;
  using pagewick::testing::RawConnection;
  using pagewick::testing::RecordedRequest;
  using pagewick::testing::Wrap;
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // the server's threads leave them to us
  pagewick::testing::RawHttpServer server(
      [](const RecordedRequest& request, RawConnection& peer) {
        const std::string line = request.RequestLine();
        const std::string echo = request.head + request.body;
        const bool asksForGzip =
            HeaderValue(request.head, "Accept-Encoding").value_or("").find("gzip") !=
            std::string::npos;
        const auto has = [&](const char* path) { return line.find(path) != std::string::npos; };
        static const std::string bomb = Compress(std::string(40 << 20, '\0'), Wrap::kGzip);
        if (has(" /te-gzip-chunked")) {
          std::string chunked;
          for (size_t at = 0; at < bomb.size(); at += 4096) {
            const std::string piece = bomb.substr(at, 4096);
            char size[16];
            std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
            chunked += size + piece + "\r\n";
          }
          peer.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" + chunked +
                    "0\r\n\r\n");
          return;
        }
        if (has(" /te-gzip") || has(" /te-deflate")) {
          const bool gzip = has(" /te-gzip");
          peer.Send(std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: ") +
                    (gzip ? "gzip" : "deflate") + "\r\nConnection: close\r\n\r\n" +
                    (gzip ? bomb : Compress(std::string(40 << 20, '\0'), Wrap::kZlib)));
          return;
        }
        if (has(" /te-identity")) {
          peer.Send(
              "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\nContent-Length: 9000\r\n"
              "Connection: close\r\n\r\n" +
              std::string(5000, 'x'));
          return;
        }
        if (has(" /auth")) {
          // "user:secret" in base 64.
          if (HeaderValue(request.head, "Authorization").value_or("") != "Basic dXNlcjpzZWNyZXQ=") {
            peer.Send(HttpAnswer(401, "who are you?", {"WWW-Authenticate: Basic realm=\"books\""}));
            return;
          }
          if (has(" /auth-hop")) {
            peer.Send("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" +
                      std::to_string(peer.server().port(1)) +
                      "/landing\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return;
          }
        }
        if (has(" /raw-redirect")) {
          peer.Send(
              "HTTP/1.1 302 Found\r\nLocation: /ok\xca\xe9 x?a=\xb1\xca\r\n"
              "Content-Length: 0\r\nConnection: close\r\n\r\n");
          return;
        }
        if (line.find(" /status/404") != std::string::npos) {
          peer.Send(HttpAnswer(404, echo));
        } else if (line.find(" /gzip") != std::string::npos && asksForGzip) {
          peer.Send(HttpAnswer(200, Compress(echo, Wrap::kGzip), {"Content-Encoding: gzip"}));
        } else if (line.find(" /cut") != std::string::npos) {
          peer.Send(
              "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\npartial");
        } else {
          peer.Send(HttpAnswer(200, echo));
        }
      },
      {0, 0});
  std::printf("recorder on %s\n", server.Url("").c_str());
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stop, &signal);
  return 0;
}
