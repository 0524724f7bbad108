// One exchange of the libcurl half and the steps between exchanges: the transfer on a multi
// handle of its own, its waits (the wait hook, the stall time-outs, the deadline and the
// low-speed limit), its body handed out as it comes or decoded, and the next step after a
// redirect. The requests of inet_curl.cpp run their exchanges through it.
#pragma once

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ascii.h"
#include "platform/inet.h"
#include "platform/linux/connection_pool.h"
#include "platform/linux/content_decoder.h"
#include "platform/linux/curl_handles.h"
#include "platform/linux/curl_text.h"
#include "platform/linux/proxy_rules.h"
#include "platform/wait_hook.h"

namespace pagewick::platform {

using Clock = std::chrono::steady_clock;

inline constexpr uint32_t kDefaultTimeoutMs = 60000;
inline constexpr long kCurlBufferBytes = 100 * 1024;
inline constexpr size_t kPendingHighWater = 1 << 20;
// After a redirect, the rest of its page is read (and dropped) for up to kRedirectDrainTime and
// this many bytes, so that its connection is free for the next step.
inline constexpr int64_t kRedirectDrainBytes = 64 * 1024;
// A compressed body may decode to at most the larger of kDecodedFloor and kDecodedRatio times
// the bytes that came. Text compresses to a third or a quarter with gzip and even padded or
// repetitive files rarely beyond 1:20, while a decompression bomb runs at about 1:1000; the
// floor leaves any plausible book alone. Memory stays bounded too: curl hands over at most
// kDecodingReadBytes of compressed body at a time, which decodes to at most about a thousand
// times that.
inline constexpr int64_t kDecodedFloor = 16 << 20;
inline constexpr int64_t kDecodedRatio = 200;
inline constexpr long kDecodingReadBytes = 16 * 1024;

// What a root holds; each step of a request asks it for the proxy of its scheme and host.
struct InternetRoot::State {
  std::string userAgent;
  InternetAccess access = InternetAccess::kDirect;
  std::string proxyList;

  std::string ProxyFor(std::string_view scheme, std::string_view host) const {
    switch (access) {
      case InternetAccess::kDirect:
        return {};
      case InternetAccess::kProxy:
        return ProxyFromList(proxyList, scheme);
      case InternetAccess::kPreconfigured:
        return ProxyFromEnvironment(scheme, host);
    }
    return {};
  }
};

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

inline int64_t MillisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// The announced body length, for progress; -1 when there is none or it is no sane number.
int64_t AnnouncedLength(const std::optional<std::string>& text);

// The floor of kDecodedFloor, or what SetDecodedFloorForTesting set.
int64_t DecodedFloor();

inline bool IsRedirect(int32_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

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

// One exchange on a multi handle of its own.
class Transfer {
 public:
  ~Transfer() {
    // The easy handle leaves its multi handle, then goes, before the pool's share is let go.
    if (attached_) curl_multi_remove_handle(multi_.get(), easy_.get());
    easy_.reset();
    multi_.reset();
    if (share_) ConnectionPool::Instance().Release();
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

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
  template <typename Ready>
  void Drive(Ready ready) {
    if (bounds_.deadline && leftAt_) *bounds_.deadline += Clock::now() - *leftAt_;
    DriveUntil(ready);
    leftAt_ = Clock::now();
  }

  template <typename Ready>
  void DriveUntil(Ready ready) {
    auto lastChange = Clock::now();
    int64_t lastMark = ProgressMark();
    while (!done_ && !ready()) {
      if (!GoOnWaiting(bodyReceived_, AnnouncedLength(contentLength_))) {
        Fail(CURLE_ABORTED_BY_CALLBACK);
        return;
      }
      int running = 0;
      if (curl_multi_perform(multi_.get(), &running) != CURLM_OK) {
        Fail(CURLE_RECV_ERROR);
        return;
      }
      CollectDone();
      if (done_ || ready()) return;
      const auto now = Clock::now();
      const int64_t mark = ProgressMark();
      if (mark != lastMark) {
        lastMark = mark;
        lastChange = now;
      }
      const int64_t limit = StallLimit();
      const int64_t waited = MillisecondsBetween(lastChange, now);
      if (waited >= limit || PastDeadline(now) || TooSlow(now)) {
        Fail(CURLE_OPERATION_TIMEDOUT);
        return;
      }
      int64_t slice = std::min<int64_t>(limit - waited, kWaitSliceMs);
      if (bounds_.deadline) {
        slice = std::min<int64_t>(slice, MillisecondsBetween(now, *bounds_.deadline) + 1);
      }
      const int wait = static_cast<int>(std::max<int64_t>(slice, 1));
      if (curl_multi_poll(multi_.get(), nullptr, 0, wait, nullptr) != CURLM_OK) {
        Fail(CURLE_RECV_ERROR);
        return;
      }
    }
  }

  // Lets a paused transfer go on; the bytes curl held back arrive at once.
  void Resume() {
    if (!paused_ || done_) return;
    paused_ = false;
    if (curl_easy_pause(easy_.get(), CURLPAUSE_CONT) != CURLE_OK) Fail(CURLE_RECV_ERROR);
  }

  // Waits for body bytes and puts up to size of them into out; 0 at the end.
  size_t Read(char* out, size_t size) {
    if (available() == 0 && !done_) {
      direct_ = out;
      directSize_ = size;
      directFilled_ = 0;
      Resume();
      Drive([this] { return directFilled_ > 0 || available() > 0; });
      direct_ = nullptr;
      if (directFilled_ > 0) return directFilled_;
    }
    return Take(out, size);
  }

  size_t Take(char* out, size_t size) {
    const size_t n = std::min(size, available());
    std::memcpy(out, pending_.data() + pendingOffset_, n);
    pendingOffset_ += n;
    if (pendingOffset_ == pending_.size()) {
      pending_.clear();
      pendingOffset_ = 0;
    }
    return n;
  }

  void Fail(CURLcode code) {
    if (!done_) {
      done_ = true;
      result_ = code;
    }
    if (attached_) {
      curl_multi_remove_handle(multi_.get(), easy_.get());
      attached_ = false;
    }
  }

 private:
  Transfer() = default;

  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const size_t length = size * count;
    t->received_ += static_cast<int64_t>(length);
    const std::string_view line(data, length);
    const bool statusLine = StartsWithIgnoringAsciiCase(line, "HTTP/");
    // After the headers come the trailers of a chunked body; but a status line before any byte
    // of the body is a new answer: curl drops the body of a challenge it answers and asks again.
    if (t->headersDone_ && !(statusLine && t->bodyReceived_ == 0 && t->dropped_ == 0)) {
      return length;
    }
    // A status line begins a new answer: an interim one or a challenge may have come before.
    if (statusLine) {
      t->headerBlock_.clear();
      t->location_.clear();
      t->contentLength_.reset();
      t->contentEncoding_.reset();
      t->transferEncoding_.reset();
      t->headersDone_ = false;
      t->follow_ = false;
      t->challenged_ = false;
      t->decoder_.reset();
      t->undecodable_ = false;
      const size_t blank = line.find(' ');
      t->status_ = blank == std::string_view::npos
                       ? 0
                       : std::atoi(std::string(line.substr(blank + 1, 3)).c_str());
    }
    t->headerBlock_.append(line);
    const std::string_view content = TrimBlanks(line);
    if (content.empty()) {
      if (t->status_ >= 200 || t->status_ < 100) {
        t->headersDone_ = true;
        t->follow_ = t->mayRedirect_ && IsRedirect(t->status_) && !t->location_.empty();
        t->challenged_ = t->status_ == 401 && t->hasCredentials_;
        if (!t->follow_ && t->transferEncoding_ && !IsChunkedAlone(*t->transferEncoding_) &&
            !t->bodiless_ && t->status_ != 204 && t->status_ != 304) {
          // Any transfer coding but chunked is refused, whatever the body holds: curl would
          // decode it unasked, past the bomb limit, and would end the body with the connection
          // whatever length it announced.
          t->undecodable_ = true;
        } else if (t->decode_ && !t->follow_) {
          auto decoder = DecoderFor(t->contentEncoding_.value_or(""));
          t->undecodable_ = !decoder.has_value();
          if (decoder) t->decoder_ = std::move(*decoder);
        }
      }
    } else if (StartsWithIgnoringAsciiCase(content, "Location:")) {
      t->location_ = std::string(TrimBlanks(content.substr(9)));
    } else if (StartsWithIgnoringAsciiCase(content, "Content-Length:") && !t->contentLength_) {
      t->contentLength_ = std::string(TrimBlanks(content.substr(15)));
    } else if (StartsWithIgnoringAsciiCase(content, "Content-Encoding:")) {
      // Content-Encoding lines add up, in order.
      const std::string_view value = TrimBlanks(content.substr(17));
      t->contentEncoding_ = t->contentEncoding_ ? *t->contentEncoding_ + ", " + std::string(value)
                                                : std::string(value);
    } else if (StartsWithIgnoringAsciiCase(content, "Transfer-Encoding:")) {
      const std::string_view value = TrimBlanks(content.substr(18));
      t->transferEncoding_ = t->transferEncoding_
                                 ? *t->transferEncoding_ + ", " + std::string(value)
                                 : std::string(value);
    }
    return length;
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const size_t length = size * count;
    if (t->follow_) {  // the page of a redirect that is followed is not wanted
      t->received_ += static_cast<int64_t>(length);
      t->dropped_ += static_cast<int64_t>(length);
      return t->dropped_ > kRedirectDrainBytes ? 0 : length;
    }
    if (t->available() >= kPendingHighWater) {
      t->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    t->received_ += static_cast<int64_t>(length);
    t->bodyReceived_ += static_cast<int64_t>(length);
    if (t->undecodable_) return 0;  // fails the transfer: no garbled body is handed out
    if (!t->decoder_) {
      t->Deliver(data, length);
      return length;
    }
    const bool decoded =
        t->decoder_->Decode(std::string_view(data, length), [t](const char* out, size_t size) {
          t->decoded_ += static_cast<int64_t>(size);
          if (t->decoded_ > std::max(DecodedFloor(), kDecodedRatio * t->bodyReceived_)) {
            return false;  // a decompression bomb
          }
          t->Deliver(out, size);
          return true;
        });
    return decoded ? length : 0;
  }

  // Body bytes for the reader: straight into a waiting Read's buffer, the rest kept.
  void Deliver(const char* data, size_t length) {
    size_t direct = 0;
    if (direct_ != nullptr) {
      direct = std::min(length, directSize_ - directFilled_);
      std::memcpy(direct_ + directFilled_, data, direct);
      directFilled_ += direct;
    }
    pending_.append(data + direct, length - direct);
  }

  void CollectDone() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
      if (message->msg == CURLMSG_DONE && !done_) {
        done_ = true;
        result_ = message->data.result;
        // A coded body must decode to its end: one that stops short is cut off.
        const bool decodedWhole = !undecodable_ && (!decoder_ || decoder_->finished());
        if (result_ == CURLE_OK && headersDone_ && !follow_ && !decodedWhole) {
          result_ = CURLE_BAD_CONTENT_ENCODING;
        }
      }
    }
  }

  curl_off_t Uploaded() const {
    curl_off_t uploaded = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_SIZE_UPLOAD_T, &uploaded);
    return uploaded;
  }

  bool Connected() const {
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    return pretransfer > 0 || received_ > 0 || Uploaded() > 0;
  }

  int64_t ProgressMark() const {
    return received_ + static_cast<int64_t>(Uploaded()) + (Connected() ? 1 : 0);
  }

  bool PastDeadline(Clock::time_point now) const {
    return bounds_.deadline && now >= *bounds_.deadline;
  }

  // Whether the low-speed window that just ended brought fewer bytes than the limit.
  bool TooSlow(Clock::time_point now) {
    if (bounds_.lowSpeedWindowMs == 0) return false;
    if (MillisecondsBetween(windowStart_, now) < static_cast<int64_t>(bounds_.lowSpeedWindowMs)) {
      return false;
    }
    const bool slow = received_ - windowStartBytes_ < static_cast<int64_t>(bounds_.lowSpeedBytes);
    windowStart_ = now;
    windowStartBytes_ = received_;
    return slow;
  }

  int64_t StallLimit() const {
    if (!Connected()) return timeouts_.connect;
    if (received_ == 0 && Uploaded() < static_cast<curl_off_t>(body_.size())) {
      return timeouts_.send;
    }
    return timeouts_.receive;
  }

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

// The next step after a redirect to location; false when it cannot be followed.
bool FollowRedirect(Plan& plan, int32_t status, const std::string& location);

// One part of a parsed URL; nothing when the part is missing or the call fails.
std::optional<std::string> UrlPart(CURLU* url, CURLUPart part, unsigned int flags = 0);

// "scheme://host:port/", checked by curl's own URL parser; nothing for a malformed host.
std::optional<std::string> OriginUrl(const std::string& scheme, const std::string& host,
                                     int32_t port, unsigned int getFlags = 0);

// The request target: the path as given, with blanks and control characters percent-encoded.
std::string EncodeTarget(std::string_view path);

}  // namespace pagewick::platform
