/*
 * Runs the loopback server on POSIX sockets. An acceptor thread polls every listener and starts a
 * worker thread for each accepted socket. The worker reads until a request is complete, records it
 * under mutex_, wakes waiters through changed_ and runs the script over a RawConnection. mutex_
 * guards requests_, open_, workers_ and accepted_. The destructor sets stopping_ and shuts the
 * open sockets down, which ends the accept loop, keep-alive and WaitForStop.
 */
#include "tests/support/raw_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tests/support/wire.h"

namespace pagewick::testing {
namespace {

// Each request on a connection gets ten seconds from its start to arrive whole.
constexpr auto kReadLimit = std::chrono::seconds(10);

// Reads into data until more than already are there or the peer ends; false on end or time-out.
bool ReadMore(int fd, std::string& data, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    // Polling in slices of at most 100 ms rechecks the deadline often; an EINTR or a timeout just
    // goes round again.
    const int ready = poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 100)));
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    char buffer[16384];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    // n == 0 is the peer ending its sending side; Serve then stops reading and takes what came.
    if (n <= 0) return false;
    data.append(buffer, static_cast<size_t>(n));
    return true;
  }
}

// A listening socket on 127.0.0.1:port (0: a free one); bound is the port it got.
int Listen(uint16_t port, uint16_t& bound) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) throw std::runtime_error("socket");
  if (port != 0) {  // a port asked for by number can be had again as soon as its server ends
    const int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 64) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // errno is saved before close can change it, and the listener is closed so it does not outlive
    // the exception.
    const int error = errno;
    close(listener);
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + " (" +
                             std::strerror(error) + ")");
  }
  bound = ntohs(address.sin_port);
  return listener;
}

}  // namespace

std::string RecordedRequest::RequestLine() const { return ParseMessage(head).startLine; }

std::vector<std::string> RecordedRequest::HeaderLines() const { return testing::HeaderLines(head); }

bool RawConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE error rather than SIGPIPE, so false
    // can be returned; partial sends are finished by the loop.
    const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool RawConnection::WaitForStop(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(server_.mutex_);
  // The predicate also covers a stop that happened before the wait began, since the destructor
  // sets stopping_ under this mutex before notifying.
  return server_.changed_.wait_for(lock, limit, [this] { return server_.stopping_.load(); });
}

bool RawConnection::WaitForPeerClose(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || server_.stopping_) return false;
    pollfd p{fd_, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 100)));
    if (ready <= 0) continue;
    char byte = 0;
    // MSG_PEEK leaves any byte in place for the next request read; 0 means the peer closed, and an
    // error other than EINTR counts as closed too.
    const ssize_t n = recv(fd_, &byte, 1, MSG_PEEK);
    if (n == 0 || (n < 0 && errno != EINTR)) return true;
    if (n > 0) return false;  // the peer sent something instead
  }
}

RawHttpServer::RawHttpServer(Script script, std::vector<uint16_t> ports)
    : script_(std::move(script)) {
  try {
    for (const uint16_t port : ports) {
      uint16_t bound = 0;
      listeners_.push_back(Listen(port, bound));
      ports_.push_back(bound);
    }
  } catch (...) {
    for (const int listener : listeners_) close(listener);
    throw;
  }
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

RawHttpServer::~RawHttpServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // Shutting these sockets down makes blocked recv and send calls in workers return, so the
    // joins below can finish.
    for (const int fd : open_) shutdown(fd, SHUT_RDWR);
  }
  changed_.notify_all();
  acceptor_.join();
  for (Worker& worker : workers_) worker.thread.join();
  for (const int listener : listeners_) close(listener);
}

std::string RawHttpServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port()) + std::string(path);
}

std::vector<RecordedRequest> RawHttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

size_t RawHttpServer::RequestCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.size();
}

void RawHttpServer::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

bool RawHttpServer::WaitForRequests(size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

RawHttpServer::Script RawHttpServer::Reply(std::string answer) {
  return [answer = std::move(answer)](const RecordedRequest&, RawConnection& connection) {
    connection.Send(answer);
  };
}

void RawHttpServer::AcceptLoop() {
  std::vector<pollfd> waiting;
  for (const int listener : listeners_) waiting.push_back({listener, POLLIN, 0});
  while (!stopping_) {
    // The 20 ms timeout lets the loop notice stopping_ without any wake-up.
    if (poll(waiting.data(), waiting.size(), 20) <= 0) continue;
    for (size_t listener = 0; listener < waiting.size(); ++listener) {
      if ((waiting[listener].revents & POLLIN) == 0) continue;
      const int fd = accept4(waiting[listener].fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      // Checked under the lock the destructor also takes to shut open_ down, so no socket is added
      // after that shutdown.
      if (stopping_) {
        close(fd);
        return;
      }
      // Workers that have set finished are joined and dropped here, so threads do not pile up over
      // a long test.
      for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->finished) {
          it->thread.join();
          it = workers_.erase(it);
        } else {
          ++it;
        }
      }
      open_.push_back(fd);
      // std::list keeps each Worker at a fixed address while others are erased, so the reference
      // the thread captures stays valid.
      Worker& worker = workers_.emplace_back();
      worker.thread =
          std::thread([this, fd, listener, &worker] { Serve(fd, listener, worker.finished); });
    }
  }
}

void RawHttpServer::Serve(int fd, size_t listener, std::atomic<bool>& finished) {
  int connectionNumber = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connectionNumber = ++accepted_;
  }
  std::string data;  // bytes received and not yet part of a request
  bool peerSending = true;
  for (bool keepOpen = true; keepOpen;) {
    keepOpen = false;
    const auto deadline = std::chrono::steady_clock::now() + kReadLimit;
    RecordedRequest request;
    request.connection = connectionNumber;
    request.listener = listener;
    bool complete = false;
    while (!complete) {
      // A first byte that is not a letter cannot start a request line, so everything buffered
      // becomes a head alone.
      if (!data.empty() && !std::isalpha(static_cast<unsigned char>(data[0]))) {
        request.head = data;  // not HTTP: keep what came
        data.clear();
        complete = true;
        break;
      }
      const size_t headLength = HeadLength(data);
      if (headLength != std::string::npos) {
        // A 120-byte head announcing 10 with 25 bytes after it takes 10 as the body, and 15 bytes
        // stay in data for the next keep-alive request.
        const uint64_t length = AnnouncedLength(std::string_view(data).substr(0, headLength));
        const size_t came = data.size() - headLength;
        if (came >= length || !peerSending) {  // all came, or all that will
          const size_t taken = static_cast<size_t>(std::min<uint64_t>(length, came));
          request.head = data.substr(0, headLength);
          request.body = data.substr(headLength, taken);
          data.erase(0, headLength + taken);
          complete = true;
          break;
        }
      }
      // No more bytes will come, so an unfinished head leaves the loop unrecorded.
      if (!peerSending) break;
      peerSending = ReadMore(fd, data, deadline);
    }
    // A connection that ended or timed out mid-request records nothing and is closed.
    if (!complete) break;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
    }
    changed_.notify_all();
    RawConnection connection(*this, fd);
    script_(request, connection);
    // The connection goes on only when the script asked for it and the server is not stopping.
    keepOpen = connection.keepOpen_ && !stopping_;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
  close(fd);
  // Set last, after fd has left open_, so the acceptor reaps only a worker done with the shared
  // state.
  finished = true;
}

namespace {

std::string Answer(int status, std::string_view body, const std::vector<std::string>& extraHeaders,
                   bool close) {
  // Only 200, 404 and 500 get their usual reason phrase; any other status is sent with the word
  // Status.
  const char* reason = status == 200   ? "OK"
                       : status == 404 ? "Not Found"
                       : status == 500 ? "Internal Server Error"
                                       : "Status";
  std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
  for (const std::string& line : extraHeaders) answer += line + "\r\n";
  answer += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  if (close) answer += "Connection: close\r\n";
  answer += "\r\n";
  answer.append(body);
  return answer;
}

}  // namespace

std::string HttpAnswer(int status, std::string_view body, std::vector<std::string> extraHeaders) {
  return Answer(status, body, extraHeaders, true);
}

std::string HttpAnswerKeepingAlive(int status, std::string_view body,
                                   std::vector<std::string> extraHeaders) {
  return Answer(status, body, extraHeaders, false);
}

// Binding to port 0 lets the kernel pick a free port, which is read back before the socket is
// closed, leaving nothing listening there.
uint16_t ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

}  // namespace pagewick::testing
