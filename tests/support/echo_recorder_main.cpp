// pagewick-echo-recorder: the raw recorder as a program of its own, for test programs that cannot
// hold it in-process (the Windows tests, which run under Wine and connect to 127.0.0.1). Every
// request is answered with its own bytes as the body, so the caller sees exactly what went out:
//   /status/404...  -> status 404, the request as the body
//   /cut...         -> status 200 announcing 100000 bytes, then 7 bytes and the connection closed
//   /gzip...        -> status 200, the request gzipped when it asks for gzip (Accept-Encoding)
//   anything else   -> status 200, the request as the body
// It prints "recorder on http://127.0.0.1:PORT" and serves until SIGINT or SIGTERM.
#include <pthread.h>
#include <zlib.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <string>

#include "tests/support/raw_http_server.h"

namespace {

std::string Gzip(const std::string& bytes) {
  z_stream stream{};
  deflateInit2(&stream, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, bytes.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

bool AsksForGzip(std::string head) {
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const size_t at = head.find("\r\naccept-encoding:");
  return at != std::string::npos &&
         head.substr(at, head.find("\r\n", at + 2) - at).find("gzip") != std::string::npos;
}

}  // namespace

int main() {
  using pagewick::testing::HttpAnswer;
  using pagewick::testing::RawConnection;
  using pagewick::testing::RecordedRequest;
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // the server's threads leave them to us
  pagewick::testing::RawHttpServer server([](const RecordedRequest& request, RawConnection& peer) {
    const std::string line = request.RequestLine();
    const std::string echo = request.head + request.body;
    if (line.find(" /status/404") != std::string::npos) {
      peer.Send(HttpAnswer(404, echo));
    } else if (line.find(" /gzip") != std::string::npos && AsksForGzip(request.head)) {
      peer.Send(HttpAnswer(200, Gzip(echo), {"Content-Encoding: gzip"}));
    } else if (line.find(" /cut") != std::string::npos) {
      peer.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\npartial");
    } else {
      peer.Send(HttpAnswer(200, echo));
    }
  });
  std::printf("recorder on %s\n", server.Url("").c_str());
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stop, &signal);
  return 0;
}
