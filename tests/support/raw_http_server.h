// The loopback HTTP server of the tests, the benchmarks and the demo sites: it listens on
// 127.0.0.1 (an ephemeral port, or the ports asked for), keeps the exact bytes of every request
// it receives, and answers each with whatever bytes the script sends. Each connection runs in a
// thread of its own, so a request can be answered while another one waits.
//
//   RawHttpServer server(RawHttpServer::Reply(HttpAnswer(200, "hello")));
//   Text body = HttpRequest(server.Url("/a").c_str());
//   RecordedRequest request = server.Requests().at(0);   // request.head, request.body
//
// One request per connection: after the script returns, the connection is closed, unless the
// script called KeepOpen, in which case the next request on it goes to the script in turn
// (keep-alive). A request is complete when its head (up to the blank line) and the body its
// first Content-Length announces have arrived, or when the peer ends its sending side after
// the head (the body is then what came). Bytes that do not start like a request (a TLS
// greeting, say) are recorded as they come, as a head alone. Heads are read with
// tests/support/wire.h.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace pagewick::testing {

struct RecordedRequest {
  std::string head;  // request line and header lines, through the blank line
  std::string body;
  int connection = 0;   // which connection it came on: 1 for the first one accepted, and so on
  size_t listener = 0;  // which of the server's ports it came in on, in the order asked for

  // The request line without its CR LF.
  std::string RequestLine() const;
  // The header lines without their CR LF, in the order received.
  std::vector<std::string> HeaderLines() const;
};

class RawHttpServer;

// The script's side of one connection.
class RawConnection {
 public:
  // False when the peer has gone.
  bool Send(std::string_view bytes);
  // Waits until the server stops or limit passes; true when the server stops.
  bool WaitForStop(std::chrono::milliseconds limit);
  // Keeps the connection open after the script returns, for the next request on it.
  void KeepOpen() { keepOpen_ = true; }
  // Waits until the peer closes the connection or limit passes; true when it has closed it.
  bool WaitForPeerClose(std::chrono::milliseconds limit);
  RawHttpServer& server() { return server_; }

 private:
  friend class RawHttpServer;
  RawConnection(RawHttpServer& server, int fd) : server_(server), fd_(fd) {}
  RawHttpServer& server_;
  int fd_;
  bool keepOpen_ = false;
};

class RawHttpServer {
 public:
  using Script = std::function<void(const RecordedRequest&, RawConnection&)>;

  // Listens on each of ports (0: a free one); throws std::runtime_error("cannot listen on
  // 127.0.0.1:<port> (<reason>)") when one cannot be had.
  explicit RawHttpServer(Script script, std::vector<uint16_t> ports = {0});
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  uint16_t port(size_t listener = 0) const { return ports_.at(listener); }
  size_t listenerCount() const { return ports_.size(); }
  // "http://127.0.0.1:<port>" + path, on the first port.
  std::string Url(std::string_view path = "/") const;

  std::vector<RecordedRequest> Requests() const;
  size_t RequestCount() const;
  void ClearRequests();
  // Waits until count requests have come or limit passes; true when they have.
  bool WaitForRequests(size_t count, std::chrono::milliseconds limit) const;

  // A script that sends these bytes and closes.
  static Script Reply(std::string answer);

 private:
  friend class RawConnection;
  void AcceptLoop();
  void Serve(int fd, size_t listener, std::atomic<bool>& finished);

  Script script_;
  std::vector<int> listeners_;
  std::vector<uint16_t> ports_;  // in the order of listeners_
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<RecordedRequest> requests_;
  std::vector<int> open_;  // connections being served, shut down when the server stops
  struct Worker {
    std::thread thread;
    std::atomic<bool> finished{false};
  };
  std::list<Worker> workers_;  // finished ones are joined as new connections come
  std::thread acceptor_;
  int accepted_ = 0;  // connections served so far
};

// "HTTP/1.1 <status> <reason>\r\n" + extra header lines + "Content-Length: <n>\r\n" +
// "Connection: close\r\n\r\n" + body.
std::string HttpAnswer(int status, std::string_view body,
                       std::vector<std::string> extraHeaders = {});

// The same without "Connection: close": an answer after which an HTTP/1.1 client may keep the
// connection for its next request (together with KeepOpen).
std::string HttpAnswerKeepingAlive(int status, std::string_view body,
                                   std::vector<std::string> extraHeaders = {});

// A port on 127.0.0.1 where nothing listens (it was bound and released).
uint16_t ClosedPort();

}  // namespace pagewick::testing
