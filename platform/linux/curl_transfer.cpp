#include "platform/linux/curl_transfer.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/ascii.h"
#include "platform/inet_testing.h"
#include "platform/inet_wait.h"
#include "platform/linux/connection_pool.h"
#include "platform/linux/curl_text.h"
#include "platform/linux/curl_url.h"
#include "platform/wait_hook.h"

namespace pagewick::platform {
namespace {

constexpr long kCurlBufferBytes = 100 * 1024;
// The reader's kept bytes at which the transfer pauses until Read takes from them.
constexpr size_t kPendingHighWater = 1 << 20;
// After a redirect that is followed, the rest of its page is read (and dropped) for up to
// kRedirectDrainTime and kRedirectDrainBytes, so that its connection is free for the next step.
constexpr auto kRedirectDrainTime = std::chrono::seconds(1);
constexpr int64_t kRedirectDrainBytes = 64 * 1024;
// A compressed body may decode to at most the larger of kDecodedFloor and kDecodedRatio times
// the bytes that came. Text compresses to a third or a quarter with gzip and even padded or
// repetitive files rarely beyond 1:20, while a decompression bomb runs at about 1:1000; the
// floor leaves any plausible book alone. Memory stays bounded too: curl hands over at most
// kDecodingReadBytes of compressed body at a time, which decodes to at most about a thousand
// times that.
constexpr int64_t kDecodedFloor = 16 << 20;
constexpr int64_t kDecodedRatio = 200;
constexpr long kDecodingReadBytes = 16 * 1024;

std::atomic<int64_t> decodedFloor{kDecodedFloor};

uint32_t Capped(uint32_t milliseconds) {
  return CappedTimeout(milliseconds != 0 ? milliseconds : kDefaultTimeoutMs);
}

// The caller's header lines as curl custom headers, followed by the entries that stop curl from
// adding headers of its own. An entry "Name:" tells curl to leave a header out, so a line with
// an empty value is given as "Name;", which curl sends as "Name:".
Slist BuildHeaderList(std::string_view text) {
  curl_slist* list = nullptr;
  bool failed = false;
  auto add = [&](const std::string& entry) {
    curl_slist* grown = curl_slist_append(list, entry.c_str());
    if (grown == nullptr) {
      failed = true;
    } else {
      list = grown;
    }
  };
  ForEachLine(text, [&](std::string_view line) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return;  // not a header line
    if (TrimBlanks(line.substr(colon + 1)).empty()) {
      add(std::string(line.substr(0, colon)) + ";");
    } else {
      add(std::string(line));
    }
  });
  for (const char* suppress : {"Accept:", "Expect:", "Content-Type:", "Proxy-Connection:"}) {
    add(suppress);
  }
  if (failed) {
    curl_slist_free_all(list);
    return nullptr;
  }
  return Slist(list);
}

int64_t MillisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// The announced body length, for progress; -1 when there is none or it is no sane number.
int64_t AnnouncedLength(const std::optional<std::string>& text) {
  if (!text || text->empty() || text->size() > 18) return -1;
  int64_t value = 0;
  for (const char c : *text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool IsRedirect(int32_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

std::unique_ptr<Transfer> Transfer::Start(const Plan& plan, const InternetRoot::State& root,
                                          const Timeouts& timeouts, const Bounds& bounds,
                                          bool mayRedirect) {
  const std::optional<std::string> url = OriginUrl(plan.scheme, plan.host, plan.port);
  if (!url) return nullptr;
  std::unique_ptr<Transfer> t(new Transfer);
  t->multi_.reset(curl_multi_init());
  t->easy_.reset(curl_easy_init());
  t->share_ = ConnectionPool::Instance().Acquire();
  t->headers_ = BuildHeaderList(plan.headers);
  t->proxyHeaders_.reset(curl_slist_append(nullptr, "Proxy-Connection:"));
  if (!t->multi_ || !t->easy_ || !t->headers_ || !t->proxyHeaders_) return nullptr;
  t->url_ = *url;
  t->body_ = plan.body;
  t->mayRedirect_ = mayRedirect;
  t->bounds_ = bounds;
  t->decode_ = plan.decode;
  t->hasCredentials_ = !plan.user.empty() || !plan.password.empty();
  t->bodiless_ = plan.method == "HEAD" && plan.body.empty();
  t->timeouts_ = {Capped(timeouts.connect), Capped(timeouts.send), Capped(timeouts.receive)};

  const std::string proxy = root.ProxyFor(plan.scheme, plan.host);
  t->target_ = plan.target;
  const bool httpProxy = !proxy.empty() && !StartsWithIgnoringAsciiCase(proxy, "socks");
  if (httpProxy && plan.scheme == "http") {
    // A proxy is asked for the whole address.
    const std::optional<std::string> origin =
        OriginUrl(plan.scheme, plan.host, plan.port, CURLU_NO_DEFAULT_PORT);
    if (!origin) return nullptr;
    t->target_ = origin->substr(0, origin->size() - 1) + plan.target;
  }

  CURL* e = t->easy_.get();
  bool ok = true;
  auto set = [&](CURLoption option, auto value) {
    ok = ok && curl_easy_setopt(e, option, value) == CURLE_OK;
  };
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_URL, t->url_.c_str());
  set(CURLOPT_REQUEST_TARGET, t->target_.c_str());
  set(CURLOPT_PATH_AS_IS, 1L);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_HTTP_VERSION,
      static_cast<long>(plan.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1));
  set(CURLOPT_HTTPHEADER, t->headers_.get());
  set(CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
  set(CURLOPT_PROXYHEADER, t->proxyHeaders_.get());
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(CURLOPT_PROXY, proxy.c_str());
  set(CURLOPT_NOPROXY, proxy.empty() ? "*" : "");
  if (!root.userAgent.empty()) set(CURLOPT_USERAGENT, root.userAgent.c_str());
  if (t->share_) set(CURLOPT_SHARE, t->share_);
  set(CURLOPT_MAXAGE_CONN, static_cast<long>((ConnectionPool::Instance().idleMs() + 999) / 1000));
  if (!plan.user.empty() || !plan.password.empty()) {
    set(CURLOPT_USERNAME, plan.user.c_str());
    set(CURLOPT_PASSWORD, plan.password.c_str());
    set(CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
  }
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t->timeouts_.connect));
  set(CURLOPT_BUFFERSIZE, plan.decode ? kDecodingReadBytes : kCurlBufferBytes);
  set(CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  set(CURLOPT_HEADERDATA, t.get());
  set(CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
  set(CURLOPT_WRITEDATA, t.get());
  if (!t->body_.empty()) {
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body_.size()));
    set(CURLOPT_POSTFIELDS, t->body_.data());
    if (plan.method != "POST") set(CURLOPT_CUSTOMREQUEST, plan.method.c_str());
  } else if (plan.method == "GET") {
    set(CURLOPT_HTTPGET, 1L);
  } else if (plan.method == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
  } else {
    set(CURLOPT_CUSTOMREQUEST, plan.method.c_str());
  }
  if (!ok) return nullptr;
  if (curl_multi_setopt(t->multi_.get(), CURLMOPT_MAXCONNECTS, kPoolSize) != CURLM_OK ||
      curl_multi_add_handle(t->multi_.get(), e) != CURLM_OK) {
    return nullptr;
  }
  t->attached_ = true;
  return t;
}

Transfer::~Transfer() {
  // The easy handle leaves its multi handle, then goes, before the pool's share is let go.
  if (attached_) curl_multi_remove_handle(multi_.get(), easy_.get());
  easy_.reset();
  multi_.reset();
  if (share_) ConnectionPool::Instance().Release();
}

// --- waits ---

void Transfer::Drive(const std::function<bool()>& ready) {
  if (bounds_.deadline && leftAt_) *bounds_.deadline += Clock::now() - *leftAt_;
  DriveUntil(ready);
  leftAt_ = Clock::now();
}

void Transfer::DriveUntil(const std::function<bool()>& ready) {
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

void Transfer::DrainRedirect() {
  const auto drainUntil = Clock::now() + kRedirectDrainTime;
  Drive([drainUntil] { return Clock::now() >= drainUntil; });
}

void Transfer::CollectDone() {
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

void Transfer::Fail(CURLcode code) {
  if (!done_) {
    done_ = true;
    result_ = code;
  }
  if (attached_) {
    curl_multi_remove_handle(multi_.get(), easy_.get());
    attached_ = false;
  }
}

curl_off_t Transfer::Uploaded() const {
  curl_off_t uploaded = 0;
  curl_easy_getinfo(easy_.get(), CURLINFO_SIZE_UPLOAD_T, &uploaded);
  return uploaded;
}

bool Transfer::Connected() const {
  curl_off_t pretransfer = 0;
  curl_easy_getinfo(easy_.get(), CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
  return pretransfer > 0 || received_ > 0 || Uploaded() > 0;
}

int64_t Transfer::ProgressMark() const {
  return received_ + static_cast<int64_t>(Uploaded()) + (Connected() ? 1 : 0);
}

bool Transfer::PastDeadline(Clock::time_point now) const {
  return bounds_.deadline && now >= *bounds_.deadline;
}

// Whether the low-speed window that just ended brought fewer bytes than the limit.
bool Transfer::TooSlow(Clock::time_point now) {
  if (bounds_.lowSpeedWindowMs == 0) return false;
  if (MillisecondsBetween(windowStart_, now) < static_cast<int64_t>(bounds_.lowSpeedWindowMs)) {
    return false;
  }
  const bool slow = received_ - windowStartBytes_ < static_cast<int64_t>(bounds_.lowSpeedBytes);
  windowStart_ = now;
  windowStartBytes_ = received_;
  return slow;
}

int64_t Transfer::StallLimit() const {
  if (!Connected()) return timeouts_.connect;
  if (received_ == 0 && Uploaded() < static_cast<curl_off_t>(body_.size())) {
    return timeouts_.send;
  }
  return timeouts_.receive;
}

// --- the reader's side ---

size_t Transfer::Read(char* out, size_t size) {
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

void Transfer::Resume() {
  if (!paused_ || done_) return;
  paused_ = false;
  if (curl_easy_pause(easy_.get(), CURLPAUSE_CONT) != CURLE_OK) Fail(CURLE_RECV_ERROR);
}

size_t Transfer::Take(char* out, size_t size) {
  const size_t n = std::min(size, available());
  std::memcpy(out, pending_.data() + pendingOffset_, n);
  pendingOffset_ += n;
  if (pendingOffset_ == pending_.size()) {
    pending_.clear();
    pendingOffset_ = 0;
  }
  return n;
}

// --- headers ---

size_t Transfer::OnHeader(char* data, size_t size, size_t count, void* self) {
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
  if (statusLine) t->StartAnswer(line);
  t->headerBlock_.append(line);
  const std::string_view content = TrimBlanks(line);
  if (content.empty()) {
    if (t->status_ >= 200 || t->status_ < 100) t->EndHeaders();
  } else {
    t->NoteHeader(content);
  }
  return length;
}

// A status line begins a new answer: an interim one or a challenge may have come before.
void Transfer::StartAnswer(std::string_view statusLine) {
  headerBlock_.clear();
  location_.clear();
  contentLength_.reset();
  contentEncoding_.reset();
  transferEncoding_.reset();
  headersDone_ = false;
  follow_ = false;
  challenged_ = false;
  decoder_.reset();
  undecodable_ = false;
  const size_t blank = statusLine.find(' ');
  status_ = blank == std::string_view::npos
                ? 0
                : std::atoi(std::string(statusLine.substr(blank + 1, 3)).c_str());
}

void Transfer::NoteHeader(std::string_view content) {
  if (StartsWithIgnoringAsciiCase(content, "Location:")) {
    location_ = std::string(TrimBlanks(content.substr(9)));
  } else if (StartsWithIgnoringAsciiCase(content, "Content-Length:") && !contentLength_) {
    contentLength_ = std::string(TrimBlanks(content.substr(15)));
  } else if (StartsWithIgnoringAsciiCase(content, "Content-Encoding:")) {
    // Content-Encoding lines add up, in order.
    const std::string_view value = TrimBlanks(content.substr(17));
    contentEncoding_ =
        contentEncoding_ ? *contentEncoding_ + ", " + std::string(value) : std::string(value);
  } else if (StartsWithIgnoringAsciiCase(content, "Transfer-Encoding:")) {
    const std::string_view value = TrimBlanks(content.substr(18));
    transferEncoding_ =
        transferEncoding_ ? *transferEncoding_ + ", " + std::string(value) : std::string(value);
  }
}

// The final answer's headers are in: whether it is followed, and how its body is taken.
void Transfer::EndHeaders() {
  headersDone_ = true;
  follow_ = mayRedirect_ && IsRedirect(status_) && !location_.empty();
  challenged_ = status_ == 401 && hasCredentials_;
  if (!follow_ && transferEncoding_ && !IsChunkedAlone(*transferEncoding_) && !bodiless_ &&
      status_ != 204 && status_ != 304) {
    // Any transfer coding but chunked is refused, whatever the body holds: curl would decode it
    // unasked, past the bomb limit, and would end the body with the connection whatever length
    // it announced.
    undecodable_ = true;
  } else if (decode_ && !follow_) {
    auto decoder = DecoderFor(contentEncoding_.value_or(""));
    undecodable_ = !decoder.has_value();
    if (decoder) decoder_ = std::move(*decoder);
  }
}

// --- body ---

size_t Transfer::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const size_t length = size * count;
  if (t->follow_) return t->DropRedirectPage(length);
  if (t->available() >= kPendingHighWater) return t->PauseUntilRead();
  t->received_ += static_cast<int64_t>(length);
  t->bodyReceived_ += static_cast<int64_t>(length);
  if (t->undecodable_) return 0;  // fails the transfer: no garbled body is handed out
  if (!t->decoder_) {
    t->Deliver(data, length);
    return length;
  }
  return t->Decode(data, length) ? length : 0;
}

// The page of a redirect that is followed is not wanted: counted and dropped, and the transfer
// ends once more than kRedirectDrainBytes of it came.
size_t Transfer::DropRedirectPage(size_t length) {
  received_ += static_cast<int64_t>(length);
  dropped_ += static_cast<int64_t>(length);
  return dropped_ > kRedirectDrainBytes ? 0 : length;
}

// The reader is kPendingHighWater behind: curl keeps the piece and holds the transfer until
// Read resumes it.
size_t Transfer::PauseUntilRead() {
  paused_ = true;
  return CURL_WRITEFUNC_PAUSE;
}

// Decodes a piece of a coded body; each decoded piece passes the bomb check, then is delivered.
// False when the piece does not decode or the body is a bomb.
bool Transfer::Decode(const char* data, size_t length) {
  return decoder_->Decode(std::string_view(data, length), [this](const char* out, size_t size) {
    if (!WithinBombLimit(size)) return false;
    Deliver(out, size);
    return true;
  });
}

// Counts decodedBytes more of the decoded body; false once it has grown past the larger of the
// floor and kDecodedRatio times the bytes that came (a decompression bomb).
bool Transfer::WithinBombLimit(size_t decodedBytes) {
  decoded_ += static_cast<int64_t>(decodedBytes);
  return decoded_ <= std::max(decodedFloor.load(), kDecodedRatio * bodyReceived_);
}

// Body bytes for the reader: straight into a waiting Read's buffer, the rest kept.
void Transfer::Deliver(const char* data, size_t length) {
  size_t direct = 0;
  if (direct_ != nullptr) {
    direct = std::min(length, directSize_ - directFilled_);
    std::memcpy(direct_ + directFilled_, data, direct);
    directFilled_ += direct;
  }
  pending_.append(data + direct, length - direct);
}

void SetDecodedFloorForTesting(int64_t bytes) {
  decodedFloor.store(bytes != 0 ? bytes : kDecodedFloor);
}

}  // namespace pagewick::platform
