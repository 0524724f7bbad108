// One exchange of the libcurl half: the transfer on a multi handle of its own, its waits (the
// wait hook, the stall time-outs, the deadline and the low-speed limit), and its body handed out
// as it comes or decoded. The requests of inet_curl.cpp run their exchanges through it, one step
// at a time; the step after a redirect is planned by FollowRedirect (curl_url.h).
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/inet.h"
#include "platform/linux/content_decoder.h"
#include "platform/linux/curl_handles.h"

namespace pagewick::platform {

using Clock = std::chrono::steady_clock;

// What a root holds; each step of a request asks it for the proxy of its scheme and host.
struct InternetRoot::State {
  std::string userAgent;
  InternetAccess access = InternetAccess::kDirect;
  std::string proxyList;

  std::string ProxyFor(std::string_view scheme, std::string_view host) const;
};

// What one step of a request sends: the first step, or a step after a redirect.
struct Plan {
  std::string scheme;  // "http" or "https"
  std::string host;
  int32_t port = 0;    // 1..65535
  std::string target;  // origin form, encoded
  std::string method;
  bool http10 = false;
  std::string headers;
  std::string body;
  std::string user;
  std::string password;
  bool decode = false;  // hand out a gzip or deflate body decoded (ContentDecoder)
};

// The stall time-outs of a request's phases; 0 (unset) is kDefaultTimeoutMs.
inline constexpr uint32_t kDefaultTimeoutMs = 60000;
struct Timeouts {
  uint32_t connect = 0;
  uint32_t send = 0;
  uint32_t receive = 0;
};

// What bounds a whole request, across its redirects.
struct Bounds {
  std::optional<Clock::time_point> deadline;
  uint32_t lowSpeedBytes = 0;
  uint32_t lowSpeedWindowMs = 0;  // 0: no low-speed limit
};

// One exchange on a multi handle of its own. It advances only inside Drive (and the Read and
// DrainRedirect that drive it); curl's callbacks only record the headers and pass the body on,
// through the stages of OnBody.
class Transfer {
 public:
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // The exchange of one step, attached and ready to drive; null when it cannot be set up.
  // mayRedirect: a redirect answer is to be followed (its page is then not handed out).
  static std::unique_ptr<Transfer> Start(const Plan& plan, const InternetRoot::State& root,
                                         const Timeouts& timeouts, const Bounds& bounds,
                                         bool mayRedirect);

  bool headersDone() const { return headersDone_; }
  // The answer whose body is handed out has come: its headers, and, after a challenge that curl
  // may answer by asking again with the credentials, a first byte of its body or the end.
  bool answered() const {
    return headersDone_ && (!challenged_ || done_ || bodyReceived_ > 0 || dropped_ > 0);
  }
  bool follow() const { return follow_; }
  bool done() const { return done_; }
  bool succeeded() const { return done_ && result_ == CURLE_OK; }
  bool cancelled() const { return done_ && result_ == CURLE_ABORTED_BY_CALLBACK; }
  int32_t status() const { return status_; }
  const std::string& headerBlock() const { return headerBlock_; }
  const std::optional<std::string>& contentLength() const { return contentLength_; }
  const std::optional<std::string>& contentEncoding() const { return contentEncoding_; }
  // Body bytes as they came, before any decoding.
  int64_t bodyBytesReceived() const { return bodyReceived_; }
  const std::string& location() const { return location_; }
  size_t available() const { return pending_.size() - pendingOffset_; }

  // Runs the transfer until ready() holds or the transfer ends, failing it when it stalls
  // past the time-out of its phase, passes the deadline, moves too slowly, or the wait hook
  // cancels it. The deadline counts only the time spent in here: the time the caller spends
  // between two waits (its event pump, a nested handler's requests and boxes) moves it on.
  void Drive(const std::function<bool()>& ready);

  // After a redirect that is followed: reads (and drops) the rest of its page for a while, so
  // that its connection is free for the next step.
  void DrainRedirect();

  // Waits for body bytes and puts up to size of them into out; 0 at the end.
  size_t Read(char* out, size_t size);

  // Ends the transfer with code (unless it has ended already).
  void Fail(CURLcode code);

 private:
  Transfer() = default;

  void DriveUntil(const std::function<bool()>& ready);
  // Lets a paused transfer go on; the bytes curl held back arrive at once.
  void Resume();
  // Up to size of the kept body bytes.
  size_t Take(char* out, size_t size);

  // curl's header callback: one line of a header block.
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  void StartAnswer(std::string_view statusLine);
  void NoteHeader(std::string_view content);
  void EndHeaders();

  // curl's body callback. A piece of body passes these stages in turn, each of which may end it:
  // the drain of a followed redirect's page, the pause while the reader is behind, the refusal
  // of a body that is not handed out, the decoding with its bomb check, and the delivery.
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  size_t DropRedirectPage(size_t length);
  size_t PauseUntilRead();
  bool Decode(const char* data, size_t length);
  bool WithinBombLimit(size_t decodedBytes);
  void Deliver(const char* data, size_t length);

  void CollectDone();
  curl_off_t Uploaded() const;
  bool Connected() const;
  int64_t ProgressMark() const;
  bool PastDeadline(Clock::time_point now) const;
  bool TooSlow(Clock::time_point now);
  int64_t StallLimit() const;

  MultiHandle multi_;
  EasyHandle easy_;
  CURLSH* share_ = nullptr;  // the connection pool's, released when the transfer goes
  bool attached_ = false;
  Slist headers_;
  Slist proxyHeaders_;
  std::string url_;
  std::string target_;
  std::string body_;  // curl reads the body from here
  Timeouts timeouts_;
  Bounds bounds_;
  std::optional<Clock::time_point> leftAt_;  // when the last Drive returned
  Clock::time_point windowStart_ = Clock::now();
  int64_t windowStartBytes_ = 0;
  bool mayRedirect_ = false;

  std::string headerBlock_;
  int32_t status_ = 0;
  std::string location_;
  std::optional<std::string> contentLength_;
  std::optional<std::string> contentEncoding_;
  std::optional<std::string> transferEncoding_;  // its lines joined by ", "
  bool headersDone_ = false;
  bool follow_ = false;
  bool hasCredentials_ = false;  // a user name or password goes with the request
  bool bodiless_ = false;        // a HEAD request, whose answer has no body
  bool challenged_ = false;      // a 401 answer to a request with credentials

  char* direct_ = nullptr;  // the buffer of a waiting Read
  size_t directSize_ = 0;
  size_t directFilled_ = 0;
  std::string pending_;
  size_t pendingOffset_ = 0;
  bool paused_ = false;
  int64_t received_ = 0;      // header and body bytes
  int64_t bodyReceived_ = 0;  // of the answer that is read, as it came (before decoding)
  int64_t dropped_ = 0;       // bytes of a redirect's page
  bool decode_ = false;
  std::unique_ptr<ContentDecoder> decoder_;
  bool undecodable_ = false;  // no body is handed out: a coding not decoded or not taken
  int64_t decoded_ = 0;       // body bytes after decoding
  bool done_ = false;
  CURLcode result_ = CURLE_OK;
};

}  // namespace pagewick::platform
